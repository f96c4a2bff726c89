#pragma once

#include <QString>
#include <vector>

// The fault words the virtual module knows, once: --help lists them from
// here, and so does the manual page, made at build time by qx57-sim-manpage.
struct FaultWord {
    const char* word;   // as written, a value in capitals: "split=GAP"
    const char* help;   // for --help, Chinese
    const char* manual; // for the manual page, English roff text
};

const std::vector<FaultWord>& FaultWords();

// The word list as --help prints it, one word a line (or two).
QString FaultWordsHelp();
// The word list as roff, one tagged paragraph (.TP) a word.
QString FaultWordsRoff();
