// A bench that stores records as fast as it can, for the tests that run
// several at once:
//   qx57_record_writer FILE COUNT TAG-PREFIX [STORE-ADDRESS]
// stores COUNT sample records tagged PREFIX-0 ... in FILE (and the shared
// store), printing one line per record that was not stored there; exits 0
// when every one was.
#include "RecordStore.h"
#include "SampleRecord.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    QString refused;
    const auto store = RecordStore::FromAddress(args.value(4), refused, args.at(1));
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(refused));
        return 2;
    }
    int failed = 0;
    for (int i = 0, count = args.at(2).toInt(); i < count; ++i) {
        const StoreResult result =
            store->Store(SampleRecord(args.at(3) + u'-' + QString::number(i)));
        if (result.outcome != StoreResult::Outcome::Stored) {
            ++failed;
            std::printf("%d: %s\n", i, qPrintable(result.message));
        }
    }
    return failed == 0 ? 0 : 1;
}
