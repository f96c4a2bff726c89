// Build step: fills the lists of the module's fields into the manual page,
// from the table qx57ctl itself uses, so that the two cannot drift apart.
//   qx57ctl-manpage IN OUT
// Copies IN to OUT with the lines ".\" profile keys" and ".\" json keys"
// replaced by the lists.
#include "ModuleFields.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <map>

namespace {

// ".BR a ", " b ", " c ." : the names in bold, separated by commas.
QByteArray BoldList(const QStringList& names) {
    return (QStringLiteral(".BR ") + names.join(QStringLiteral(" \", \" ")) + QStringLiteral(" ."))
        .toUtf8();
}

QStringList JsonKeys() {
    QStringList keys;
    for (const FieldFacts& facts : FieldTable())
        keys << QString::fromLatin1(facts.jsonKey);
    return keys;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::map<QByteArray, QByteArray> lists{
        {".\\\" profile keys", BoldList(ProfileKeys())},
        {".\\\" json keys", BoldList(JsonKeys())},
    };
    QByteArray page;
    std::size_t filled = 0;
    for (const QByteArray& line : in.readAll().split('\n')) {
        const auto list = lists.find(line.trimmed());
        if (list != lists.end()) {
            page += list->second + '\n';
            ++filled;
            continue;
        }
        page += line + '\n';
    }
    page.chop(1); // the split's last, empty piece
    if (filled != lists.size()) {
        std::fprintf(stderr, "%s: %s lacks a list marker\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
