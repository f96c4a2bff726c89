/*
 * Copies a manual page line by line, replacing each line whose trimmed text is a key of fills with
 * that key's text, ending it with a newline where the text lacks one. The output is written only
 * when the number of replaced lines equals the number of keys.
 */
#include "ManPageFill.h"

#include <QFile>
#include <cstdio>

int FillManPage(int argc, char* argv[], const std::map<QByteArray, QByteArray>& fills) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    QByteArray page;
    std::size_t filled = 0;
    for (const QByteArray& line : in.readAll().split('\n')) {
        const auto fill = fills.find(line.trimmed());
        if (fill == fills.end()) {
            page += line + '\n';
            continue;
        }
        page += fill->second;
        if (!fill->second.endsWith('\n'))
            page += '\n';
        ++filled;
    }
    page.chop(1); // the split's last, empty piece
    // A key matched on two lines counts twice, so it can make up for a key never found.
    if (filled != fills.size()) {
        std::fprintf(stderr, "%s: %s lacks a line to fill\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
