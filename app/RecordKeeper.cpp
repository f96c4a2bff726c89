#include "RecordKeeper.h"

#include "MessageBox.h"
#include "ToolSettings.h"

#include <QDir>
#include <QPointer>
#include <QThread>

QString RecordStoreAddress() {
    ToolSettings settings;
    return settings.value(QStringLiteral("Records/Store")).toString().trimmed();
}

RecordKeeper::RecordKeeper(const QString& storeAddress, const QString& localFile, QObject* parent)
    : QObject(parent), thread_(std::make_unique<QThread>()), worker_(new QObject) {
    thread_->setObjectName(QStringLiteral("qx57-records"));
    worker_->moveToThread(thread_.get());
    connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
    Open(storeAddress, localFile);
}

RecordKeeper::~RecordKeeper() {
    closing_ = true;
    // The store goes on the thread it was made on, after the jobs before it.
    QMetaObject::invokeMethod(worker_, [this] {
        store_.reset();
        QThread::currentThread()->quit();
    });
    thread_->wait();
}

void RecordKeeper::Open(const QString& storeAddress, const QString& localFile) {
    QMetaObject::invokeMethod(worker_, [this, storeAddress, localFile] {
        QString refusal;
        store_ = RecordStore::FromAddress(storeAddress, refusal, localFile);
        if (!store_) {
            store_ = std::make_unique<RecordStore>(localFile);
            const QString message =
                QStringLiteral("设置文件中的记录存储地址 ([Records] Store=) 未被采用:\n%1\n\n"
                               "记录只保存在本机: %2")
                    .arg(refusal, QDir::toNativeSeparators(localFile));
            QMetaObject::invokeMethod(this, [message] {
                ShowMessage(message, MsgIcon::Warning, QStringLiteral("记录"));
            });
        }
        // Closing the window ends a wait for the server.
        store_->SetStopCheck([this] { return closing_.load(); });
        // What waited from an earlier day goes now, when the server is
        // there; when it is not, it waits for the next record stored.
        store_->SendWaiting();
    });
}

template <class Result>
void RecordKeeper::Run(std::function<Result(RecordStore&)> job, QObject* context,
                       std::function<void(const Result&)> done) {
    QMetaObject::invokeMethod(
        worker_,
        [this, job = std::move(job), context = QPointer<QObject>(context), done = std::move(done)] {
            const Result result = job(*store_);
            // Posted to this object: dropped with it when it closes meanwhile.
            QMetaObject::invokeMethod(this, [context, done, result] {
                if (context)
                    done(result);
            });
        });
}

void RecordKeeper::Store(const CommissioningRecord& record) {
    // Also sends every record still waiting in the local file.
    Run<StoreResult>([record](RecordStore& store) { return store.Store(record); }, this,
                     [this](const StoreResult& result) { emit Stored(result); });
}

void RecordKeeper::List(const RecordFilter& filter) {
    List(filter, this, [this](const ListResult& result) { emit Listed(result); });
}

void RecordKeeper::Load(const QUuid& uid) {
    Load(uid, this, [this](const LoadResult& result) { emit Loaded(result); });
}

void RecordKeeper::List(const RecordFilter& filter, QObject* context,
                        std::function<void(const ListResult&)> done) {
    // Only read: the records still to be sent are listed, marked, and go
    // with the next record stored.
    Run<ListResult>(
        [this, filter](RecordStore& store) { return closing_ ? ListResult{} : store.List(filter); },
        context, std::move(done));
}

void RecordKeeper::Load(const QUuid& uid, QObject* context,
                        std::function<void(const LoadResult&)> done) {
    Run<LoadResult>(
        [this, uid](RecordStore& store) { return closing_ ? LoadResult{} : store.Load(uid); },
        context, std::move(done));
}
