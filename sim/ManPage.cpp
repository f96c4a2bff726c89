// Build step: fills the fault words into the manual page, from the table
// --help prints, so that the two cannot drift apart.
//   qx57-sim-manpage IN OUT
// Copies IN to OUT with the line ".\" fault words" replaced by the words.
#include "FaultWords.h"
#include "ManPageFill.h"

int main(int argc, char* argv[]) {
    return FillManPage(argc, argv, {{".\\\" fault words", FaultWordsRoff().toUtf8()}});
}
