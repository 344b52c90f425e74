// The address box's text as a server: an optional scheme, a host and a
// port. "ftpes://" asks for explicit TLS, "ftps://" for implicit TLS (port
// 990 unless given), "ftp://" or none for plain FTP. After the host,
// ":port" counts when it is a port from 1 to 65535; a path is ignored. An
// IPv6 address is written in brackets, "[::1]:2121"; bare, with its many
// colons, it is all host. "sftp://" is SSH (port 22 unless given); a
// user and password before the host ("ftp://ann:secret@host", with or
// without the scheme, percent-encoded or not) are taken apart. A scheme
// Veldra does not speak is named in
// `Unsupported`, in words for the user.
#pragma once

#include <QString>

struct THostAddress {
    // SSH: encrypted always, by the protocol itself.
    enum TSecurity { Plain, ExplicitTLS, ImplicitTLS, SSH };
    // The scheme, as the table of protocols names it.
    QString Scheme = QStringLiteral("ftp");
    QString Host;
    // The user and password the address names, or "". `Login` is where
    // they stand in the text ("ann:secret@"), to be taken out of it.
    QString User, Password;
    bool HasPassword = false;
    QString Login;
    int Port = 21;
    TSecurity Security = Plain;
    QString Unsupported;
    // The folder after the host ("/www/"), decoded; "" when none is named.
    QString Path;
};

[[nodiscard]] THostAddress SplitHostAddress(const QString &text);
// The text without the user and password it names: what may be shown,
// logged and remembered.
[[nodiscard]] QString AddressWithoutLogin(const QString &text);
