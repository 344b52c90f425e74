// The connection bar: the address box with the saved sites, the user name
// and the password, and the connect button. Connects and logs in, lands in
// the start folder, disconnects, switches the controls with the connection
// state, fills the bar from a saved site and keeps the site list with its
// keys. While online and idle it watches the control connection, so a
// server that ends the session is noticed at once.
#pragma once

#include "CertificateTrust.h"
#include "IdSocks.h"
#include "PlainLoginWarning.h"
#include "SessionSettings.h"
#include "SiteBox.h"
#include "SiteList.h"
#include "SiteSecrets.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <set>

#include <string>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSocketNotifier;
class QToolButton;
class TConnectionLog;
class TIdFTP;
class TBrowsingSession;
class TRemoteView;
class TSiteList;
struct THostAddress;
struct TSiteEntry;
class TTransferRunner;
class TWindowServices;

class TConnectionWorkflow : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QComboBox *Address;
        QLineEdit *UserName, *Password;
        QAction *Connect;
        // Checked: data connections in passive mode (the client connects).
        QAction *PassiveMode;
        QToolButton *ConnectButton;
        QLabel *StatusPanel;
        QIcon ConnectGlyph, DisconnectGlyph;
    };
    // The parts it moves along with the connection.
    struct TParts {
        // The window's connection as a session: it logs in through it.
        TBrowsingSession &Browsing;
        TRemoteView &RemoteView;
        TTransferRunner &Transfers;
        TConnectionLog &Log;
    };
    TConnectionWorkflow(TWindowServices &window, TIdFTP &ftp, TSiteList &sites, const TWidgets &widgets,
                        const TParts &parts);

    // Connects, or disconnects when connected (the connect action).
    void Execute();
    // The client's events: the TCP connection is up (the login follows),
    // and the connection ended.
    void Connected();
    void Disconnected();
    // The address text changed: fill the bar from a saved site.
    void AddressChanged();

    // Logged in; or the server ended the idle session, and the next call
    // connects again.
    bool Online() const { return FOnline; }
    bool DisconnectRequested() const { return FDisconnectRequested; }
    // The user ends the session (a disconnect, or closing the window).
    void RequestDisconnect();

    // The sites were read anew: the address box lists them and chooses
    // the first.
    void SitesLoaded();
    // The sites were edited (the manager, an import): the box lists them
    // anew and keeps its text.
    void SitesChanged();
    // Another window changed them: the box lists them anew, and nothing
    // in the bar changes.
    void SitesReloaded();
    // Shows a site in the bar, and connects to it with `connect`: while
    // connected elsewhere, once the user says to leave that server.
    void OpenSite(int site, bool connect);
    // An address from outside ("ftpes://ann:pw@host/path/"): in the bar,
    // connected to, and its folder opened. A password in it reaches the
    // password box, never the log.
    void OpenAddress(const QString &url);
    // The site the address box shows, or -1.
    int ChosenSite() const { return FBox.ChosenSite(); }
    // The saved site of the session in use (or the last one), -1 for an
    // address typed.
    int ConnectedSite() const { return FSites.IndexOfUid(FConnectedSite); }
    // A site's default local folder, opened when it connects.
    std::function<void(const QString &folder)> OpenLocalFolder;
    // The session's name as the user knows it (a saved site's name, an
    // address typed) once logged in; "" once it ended.
    std::function<void(const QString &name)> OnSession;
    // The folder box's Ctrl+I: the chosen site starts there from now on.
    void SetChosenSiteFolder(const QString &folder);
    // The address box's site, kept or updated with the bar's user and
    // password (also while connected); "Site saved." in the log.
    void SaveSite();
    // The chosen saved site and its password, after a question naming it.
    void DeleteSite();

    // The SOCKS proxy of the next connections.
    TSocksInfo Proxy() const;
    void SetProxy(const TSocksInfo &proxy);
    bool PassiveMode() const;
    void SetPassiveMode(bool on);
    // The certificates the user trusts, kept in the settings.
    TCertificateTrust &Trust() { return FTrust; }
    TPlainLoginWarning &PlainLogin() { return FPlainLogin; }
    // Where the sites' passwords are kept.
    TSiteSecrets &Secrets() { return FSecrets; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The proxy the settings chose (perhaps the system's, resolved for
    // each connection).
    TSocksInfo FProxy;
    void Connect();
    void LoggedIn();
    // A key in the bar; true when it is consumed.
    bool KeyPress(QKeyEvent *key);
    void AddOrUpdateSite();
    void RemoveSite();
    // Connected elsewhere: the user says whether to leave that server for
    // `next` (and the transfers running there); false to stay.
    bool LeaveFor(const QString &next);
    // A typed "ftp://ann:secret@host": the user and password go to their
    // boxes, and the address keeps neither, so that no log line, list of
    // addresses or saved site holds the password.
    void TakeLoginFromAddress();
    void WatchIdleConnection();
    // The window offline; with `resumable` (the server ended an idle
    // session) its views and actions stay, and their next use connects
    // again (Revive).
    void ShowOffline(bool resumable);
    void Revive();
    // The idle connection's last words are being read: its end is the
    // server's.
    bool FReadingIdle = false;
    void StopWatching();
    void IdleConnectionReadable();
    // One line in the log: the server ended the session, and its last word.
    void TellServerClosed(const std::string &notice);
    // The queue's transfers log in as this session did.
    void StartTransferSession();
    void OfferUnfinishedWhenListed();
    // The password box's, or a saved site's from the store, or asked for
    // (false: the user cancelled).
    bool PasswordToConnect(const TSiteEntry *site, QString &password);
    // The session of the address or site, with the bar's user and password.
    void MakeSession(const THostAddress &address, const TSiteEntry *site, const QString &password);
    // Once a run each: the passwords stay in the settings file, or in
    // memory, and why.
    void TellWhereKept(TSiteSecrets::TPlace place);

    TWindowServices &FWindow;
    TIdFTP &FFtp;
    TSiteList &FSites;
    TWidgets W;
    TParts FParts;
    bool FOnline = false;
    bool FDisconnectRequested = false;
    // By its Uid: the list may change under the session.
    QString FConnectedSite;
    QString FConnectedName;
    QSocketNotifier *FIdleWatch = nullptr;
    TSiteBox FBox;
    // The folder an address from outside named, opened after its log-in.
    QString FOpenFolder;
    TSessionSettings FSession;
    TCertificateTrust FTrust;
    TPlainLoginWarning FPlainLogin;
    TSiteSecrets FSecrets;
    std::set<TSiteSecrets::TPlace> FToldWhereKept;
};
