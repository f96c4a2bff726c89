#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

// The COM numbers the tools use: COM1 to COM100.
constexpr int kHighestComNumber = 100;

// Which device stands behind COMn. Entry 0 is COM1; an empty entry leaves
// that number without a device.
class PortMap {
public:
    PortMap() = default;
    explicit PortMap(QStringList devicePaths) : paths_(std::move(devicePaths)) {}

    // The device of COMn, or empty when n has none.
    QString Path(int port) const;
    const QStringList& Paths() const { return paths_; }

private:
    QStringList paths_;
};

// The value of QX57_PORTS: comma-separated device paths, the first is COM1.
// Blanks around an entry are ignored; an empty entry keeps its number free.
PortMap ParsePortList(const QString& qx57Ports);

// The system's ports in COM order: USB adapters first (ttyUSB, then ttyACM),
// then the rest; each group in natural number order (ttyS2 before ttyS10).
QStringList OrderSystemPorts(const QStringList& systemLocations);

// QX57_PORTS when it is set, otherwise the ordered system ports.
PortMap BuildPortMap(const std::optional<QString>& qx57Ports, const QStringList& systemLocations);

// The map once the system's ports have changed: a port still listed keeps
// its number, a port gone frees it, and each new port takes the lowest free
// number, in COM order. A technician's COM number thus stays put while the
// adapter stays plugged in.
PortMap FollowSystemPorts(const PortMap& current, const QStringList& systemLocations);

// The same, for adapters the system can tell apart. `identityOf` gives a
// device's identity (PortIdentity), empty when unknown; `known` holds the
// identity that had each COM number and is kept up to date. A number whose
// adapter went away stays free for it: plugged in again, even as another
// ttyUSB, it gets its old number back; other ports take the free numbers
// no absent adapter holds.
PortMap FollowSystemPorts(const PortMap& current, const QStringList& systemLocations,
                          const std::function<QString(const QString&)>& identityOf,
                          std::map<int, QString>& known);

// n for "COMn" in any case; 0 for anything else, which is a device path.
int ComNumber(const QString& port);

// The system's own COM names (Windows): COMn is COMn, its name the device;
// names that are no COM number up to kHighestComNumber are left out.
PortMap MapByComNumber(const QStringList& comNames);
