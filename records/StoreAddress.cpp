#include "StoreAddress.h"

#include <QUrl>

namespace {

// The text is not repeated: a malformed address may still hold a password.
AddressRefusal Invalid() {
    return {QStringLiteral("存储地址无效, 应为 postgresql://用户@主机[:端口]/数据库")};
}

// "user:secret@" before the host, looked for in the text itself, so that
// an address malformed elsewhere is still refused for its password.
bool HoldsPassword(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return false;
    const QString rest = text.mid(start + 3);
    const QString authority = rest.left(rest.indexOf(u'/'));
    const qsizetype at = authority.lastIndexOf(u'@');
    return at >= 0 && authority.left(at).contains(u':');
}

} // namespace

QString StoreAddress::Text() const {
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(user, shownHost, QString::number(port), database);
}

std::variant<StoreAddress, AddressRefusal> ParseStoreAddress(const QString& text) {
    if (HoldsPassword(text))
        return AddressRefusal{QStringLiteral(
            "存储地址中不能含密码: 请把密码写入 ~/.pgpass, 或在环境变量 PGPASSWORD 中给出")};
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("postgresql"))
        return Invalid();
    StoreAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(5432);
    address.database = url.path().mid(1);
    const bool oneName = url.path().startsWith(u'/') && !address.database.isEmpty() &&
                         !address.database.contains(u'/');
    if (address.user.isEmpty() || address.host.isEmpty() || !oneName || url.hasQuery() ||
        url.hasFragment() || address.port < 1)
        return Invalid();
    return address;
}
