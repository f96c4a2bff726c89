/*
 * Builds the numbered port map, port n being path n-1, from a configured comma list or from the
 * system's devices in a fixed order, and keeps numbers stable as devices come and go;
 * FollowSystemPorts remembers adapter identities by number in a caller-owned map. Windows ports
 * map by their COM number.
 */
#include "PortMap.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace {

QString FileName(const QString& path) {
    // With no slash, lastIndexOf gives -1 and the whole text is kept.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// 0 for USB-serial adapters, 1 for USB modems (CDC-ACM), 2 for the rest.
int Group(const QString& name) {
    if (name.startsWith(u"ttyUSB"))
        return 0;
    if (name.startsWith(u"ttyACM"))
        return 1;
    return 2;
}

} // namespace

QString PortMap::Path(int port) const {
    // Ports count from 1; 0 or past the end gives an empty path.
    if (port < 1 || port > paths_.size())
        return {};
    return paths_.at(port - 1);
}

PortMap ParsePortList(const QString& qx57Ports) {
    // Empty parts stay so that "a,,b" leaves port 2 empty and b at port 3.
    QStringList paths = qx57Ports.split(u',', Qt::KeepEmptyParts);
    for (QString& path : paths)
        path = path.trimmed();
    return PortMap(paths);
}

QStringList OrderSystemPorts(const QStringList& systemLocations) {
    // Numeric mode compares runs of digits by value, so that ttyS2 sorts
    // before ttyS10. A fixed locale: the C locale would compare plain text.
    QCollator natural{QLocale(QLocale::English)};
    natural.setNumericMode(true);
    QStringList ordered = systemLocations;
    // USB adapters, then modems, then the rest; stable, so names that compare equal keep their
    // input order.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const QString& a, const QString& b) {
        const QString na = FileName(a);
        const QString nb = FileName(b);
        if (Group(na) != Group(nb))
            return Group(na) < Group(nb);
        return natural.compare(na, nb) < 0;
    });
    return ordered;
}

PortMap BuildPortMap(const std::optional<QString>& qx57Ports, const QStringList& systemLocations) {
    // A configured list wins even when empty.
    if (qx57Ports)
        return ParsePortList(*qx57Ports);
    return PortMap(OrderSystemPorts(systemLocations));
}

PortMap FollowSystemPorts(const PortMap& current, const QStringList& systemLocations) {
    std::map<int, QString> known;
    return FollowSystemPorts(current, systemLocations, {}, known);
}

PortMap FollowSystemPorts(const PortMap& current, const QStringList& systemLocations,
                          const std::function<QString(const QString&)>& identityOf,
                          std::map<int, QString>& known) {
    // Vanished devices leave an empty path and keep their number for a return.
    QStringList paths = current.Paths();
    for (QString& path : paths)
        if (!systemLocations.contains(path))
            path.clear();
    const auto isFree = [&](qsizetype i) { return i >= paths.size() || paths.at(i).isEmpty(); };
    const auto heldFor = [&](qsizetype i) {
        const auto held = known.find(static_cast<int>(i) + 1);
        return held == known.end() ? QString() : held->second;
    };
    for (const QString& added : OrderSystemPorts(systemLocations)) {
        if (paths.contains(added))
            continue;
        const QString identity = identityOf ? identityOf(added) : QString();
        qsizetype slot = -1;
        // A re-plugged adapter with a known identity takes back its old number when that is free.
        if (!identity.isEmpty())
            for (const auto& [number, held] : known)
                if (held == identity && isFree(number - 1)) {
                    slot = number - 1;
                    break;
                }
        // Otherwise the lowest free number not remembered for another identity; numbers past the
        // end count as free, so the loop ends.
        for (qsizetype i = 0; slot < 0; ++i)
            if (isFree(i) && heldFor(i).isEmpty())
                slot = i;
        if (slot >= paths.size())
            paths.resize(slot + 1);
        paths[slot] = added;
        if (!identity.isEmpty())
            known[static_cast<int>(slot) + 1] = identity;
    }
    // Trailing free numbers stand for nothing.
    while (!paths.isEmpty() && paths.constLast().isEmpty())
        paths.removeLast();
    return PortMap(paths);
}

// A plain parse: a regular expression's compile would cost each run more
// than the rest of the choice.
int ComNumber(const QString& port) {
    if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    const QStringView digits = QStringView(port).mid(3);
    // "com12" gives 12; "COM", "COM0", "COM3a" and an overflowing number give 0.
    const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                            [](QChar c) { return c.isDigit(); });
    bool ok = false;
    const int n = allDigits ? digits.toInt(&ok) : 0;
    return ok && n > 0 ? n : 0;
}

PortMap MapByComNumber(const QStringList& comNames) {
    QStringList paths;
    for (const QString& name : comNames) {
        const int n = ComNumber(name);
        if (n < 1 || n > kHighestComNumber)
            continue;
        if (paths.size() < n)
            paths.resize(n);
        // Names become upper-case COMn at index n-1, so com3 lands in slot 2 and missing numbers
        // stay empty; a repeated number writes the same text again.
        paths[n - 1] = QStringLiteral("COM%1").arg(n);
    }
    return PortMap(paths);
}
