#include "PortMap.h"

#include <algorithm>

namespace {

QString FileName(const QString& path) {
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

// Compares runs of digits by value and everything else character by
// character, so that ttyS2 sorts before ttyS10.
bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const qsizetype si = i;
            const qsizetype sj = j;
            while (i < a.size() && a.at(i).isDigit())
                ++i;
            while (j < b.size() && b.at(j).isDigit())
                ++j;
            // Leading zeros do not change the value; a longer run is larger.
            const QStringView na = QStringView(a).mid(si, i - si);
            const QStringView nb = QStringView(b).mid(sj, j - sj);
            const auto strip = [](QStringView v) {
                while (v.size() > 1 && v.front() == u'0')
                    v = v.mid(1);
                return v;
            };
            const QStringView va = strip(na);
            const QStringView vb = strip(nb);
            if (va.size() != vb.size())
                return va.size() < vb.size();
            if (const int c = va.compare(vb); c != 0)
                return c < 0;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j);
}

} // namespace

QString PortMap::Path(int port) const {
    if (port < 1 || port > paths_.size())
        return {};
    return paths_.at(port - 1);
}

PortMap ParsePortList(const QString& qx57Ports) {
    QStringList paths = qx57Ports.split(u',', Qt::KeepEmptyParts);
    for (QString& path : paths)
        path = path.trimmed();
    return PortMap(paths);
}

QStringList OrderSystemPorts(const QStringList& systemLocations) {
    QStringList ordered = systemLocations;
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        const QString na = FileName(a);
        const QString nb = FileName(b);
        if (Group(na) != Group(nb))
            return Group(na) < Group(nb);
        return NaturalLess(na, nb);
    });
    return ordered;
}

PortMap BuildPortMap(const std::optional<QString>& qx57Ports, const QStringList& systemLocations) {
    if (qx57Ports)
        return ParsePortList(*qx57Ports);
    return PortMap(OrderSystemPorts(systemLocations));
}

PortMap FollowSystemPorts(const PortMap& current, const QStringList& systemLocations) {
    QStringList paths = current.Paths();
    for (QString& path : paths)
        if (!systemLocations.contains(path))
            path.clear();
    qsizetype free = 0;
    for (const QString& added : OrderSystemPorts(systemLocations)) {
        if (paths.contains(added))
            continue;
        while (free < paths.size() && !paths.at(free).isEmpty())
            ++free;
        if (free < paths.size())
            paths[free] = added;
        else
            paths.append(added);
    }
    // Trailing free numbers stand for nothing.
    while (!paths.isEmpty() && paths.constLast().isEmpty())
        paths.removeLast();
    return PortMap(paths);
}
