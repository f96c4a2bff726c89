#pragma once

#include <QString>
#include <variant>

// A shared record store on a PostgreSQL server:
//   postgresql://USER@HOST[:PORT]/DB
// The password never comes with the address (a settings file and a command
// line are readable by others); the server's client library takes it from
// ~/.pgpass or PGPASSWORD.
struct StoreAddress {
    QString user;
    QString host; // a name, an IPv4 address or an IPv6 address without brackets
    int port = 5432;
    QString database;

    // The address as given, without a password, for messages.
    QString Text() const;

    bool operator==(const StoreAddress&) const = default;
};

// Why an address was refused, in the window's words.
struct AddressRefusal {
    QString message;
};

// The address, or why it is refused (a password in it, a missing part,
// another scheme).
std::variant<StoreAddress, AddressRefusal> ParseStoreAddress(const QString& text);
