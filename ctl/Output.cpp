/*
 * Writes each line as UTF-8 with a newline and flushes it at once; results and JSON go to stdout,
 * messages to stderr.
 */
#include "Output.h"

#include <QJsonDocument>
#include <cstdio>

namespace {

void Put(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void Output::Line(const QString& text) const {
    Put(stdout, text.toUtf8());
}

void Output::Object(const QJsonObject& object) const {
    // Compact keeps each object on one line, as JSON Lines needs.
    Put(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void Output::Message(const QString& text) const {
    Put(stderr, text.toUtf8());
}
