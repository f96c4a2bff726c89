#pragma once

#include <QJsonObject>
#include <QString>

// Results on stdout, as text lines or as JSON Lines; messages, progress and
// the trace on stderr. Every line is flushed at once, so that a script or a
// bench record sees it as soon as it is true.
class Output {
public:
    explicit Output(bool json) : json_(json) {}

    bool Json() const { return json_; }
    void Line(const QString& text) const;
    void Object(const QJsonObject& object) const;
    void Message(const QString& text) const;

private:
    bool json_;
};
