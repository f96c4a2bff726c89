// Build step: fills the fault words into the manual page, from the table
// --help prints, so that the two cannot drift apart.
//   qx57-sim-manpage IN OUT
// Copies IN to OUT with the line ".\" fault words" replaced by the words.
#include "FaultWords.h"

#include <QFile>
#include <cstdio>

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
    const QByteArray marker = ".\\\" fault words";
    QByteArray page;
    bool filled = false;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.trimmed() == marker) {
            page += FaultWordsRoff().toUtf8();
            filled = true;
            continue;
        }
        page += line + '\n';
    }
    page.chop(1); // the split's last, empty piece
    if (!filled) {
        std::fprintf(stderr, "%s: no line '%s' in %s\n", argv[0], marker.constData(), argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
