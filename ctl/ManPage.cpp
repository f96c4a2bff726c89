// Build step: fills the lists of the module's fields into the manual page,
// from the table qx57ctl itself uses, so that the two cannot drift apart.
//   qx57ctl-manpage IN OUT
// Copies IN to OUT with the lines ".\" profile keys" and ".\" json keys"
// replaced by the lists.
#include "ManPageFill.h"
#include "ModuleFields.h"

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
    return FillManPage(argc, argv,
                       {{".\\\" profile keys", BoldList(ProfileKeys())},
                        {".\\\" json keys", BoldList(JsonKeys())}});
}
