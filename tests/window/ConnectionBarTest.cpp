// The connection bar and the connect workflow on the real widgets, against
// a real FTP server on loopback.
#include "FormFixture.h"

#include "ConnectionLog.h"

#include "ChildProcess.h"
#include "FtpServerFixture.h"
#include "HostAddress.h"
#include "PlainLoginWarning.h"
#include "ScriptedPeer.h"
#include "SiteFields.h"
#include "StatusBar.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <optional>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The log's entries, without the protocol's lines or only those.
QStringList EntriesOf(TfrmMain &form, bool protocol)
{
    form.Log().Flush();
    QStringList entries;
    const auto *list = form.findChild<QListWidget *>("lbConnection");
    for (int i = 0; i < list->count(); ++i) {
        const QString entry = list->item(i)->text();
        if ((entry.startsWith("Sent: ") || entry.startsWith("Recv: ")) == protocol)
            entries.append(entry);
    }
    return entries;
}

QStringList LogOf(TfrmMain &form)
{
    return EntriesOf(form, false);
}

QStringList ProtocolOf(TfrmMain &form)
{
    return EntriesOf(form, true);
}

class ConnectionBar : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        WriteIni("[GENERAL]\nSites=2\n[SITES]\n"
                 "Site0.Address=ftp.one.example\nSite0.UserName=alice\nSite0.Password=a\nSite0.DefaultFolder=/pub\n"
                 "Site1.Address=ftp.two.example\nSite1.UserName=bob\nSite1.Password=b\nSite1.DefaultFolder=/in\n");
        Start();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // A saved site now at the test server, chosen from the list.
    void PointSite(int index, const QString &address, const QString &folder)
    {
        TSiteEntry &site = Form->Sites[index];
        site.Address = address;
        SiteFields::FillFromAddress(site);
        site.UserName = FtpServer::User;
        site.Password = FtpServer::Password;
        site.DefaultFolder = folder;
        Form->Connection().SitesChanged();
        cbAddress->setCurrentIndex(index);
        emit cbAddress->activated(index);
    }

    // As a user does: the focus by a click, then keys to whatever has it.
    // A combo box takes its keys itself, before its line edit.
    static void ClickInto(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, widget->height() / 2));
        ASSERT_TRUE(QApplication::focusWidget()) << "nothing took the focus";
    }
    static void Press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    static void Type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // Clicks into the address box and replaces its text by typing.
    void TypeAddress(const QString &text)
    {
        ClickInto(cbAddress);
        Press(Qt::Key_A, Qt::ControlModifier);
        Press(Qt::Key_Backspace);
        Type(text);
    }

    void ExpectDisconnectedState()
    {
        EXPECT_EQ(sbMain->PanelText(0), "Status: Offline");
        EXPECT_EQ(btnConnect->toolTip(), "Connect to server.");
        EXPECT_FALSE(actDownload->isEnabled());
        EXPECT_FALSE(actUpAFolder->isEnabled());
        EXPECT_TRUE(cbAddress->isEnabled());
        EXPECT_TRUE(edUserName->isEnabled());
        EXPECT_TRUE(edPassword->isEnabled());
        EXPECT_FALSE(edCurrentDir->isEnabled());
        EXPECT_FALSE(btnChangeFolder->isEnabled());  // the go button follows the folder box
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
};

TEST_F(ConnectionBar, EnterConnectsAndTheButtonDisconnects)
{
    FtpServer server;
    Form->AddToLog("old entry");
    TypeAddress(QString("localhost:%1").arg(server.Port()));
    edUserName->setText(FtpServer::User);
    edPassword->setText(FtpServer::Password);
    ClickInto(cbAddress);
    Press(Qt::Key_Return);

    ASSERT_TRUE(Form->FTP.Connected());
    // No start folder: the login folder, which the server names. A typed
    // password needs no secret store.
    EXPECT_EQ(LogOf(*Form), (QStringList{"Resolving hostname localhost.", "Connecting to 127.0.0.1.", "Connected.",
                                         "The connection is not encrypted.", "Change Dir: /"}));
    EXPECT_EQ(sbMain->PanelText(0), "Status: Online");
    EXPECT_EQ(btnConnect->toolTip(), "Disconnect from server.");
    EXPECT_EQ(actConnect->toolTip(), "Connect to server.");
    for (QAction *action : {actDownload, actUpload, actNewFolder, actDelete,
                            actRename, actUpAFolder})
        EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(cbAddress->isEnabled());
    EXPECT_FALSE(edUserName->isEnabled());
    EXPECT_FALSE(edPassword->isEnabled());
    EXPECT_TRUE(edCurrentDir->isEnabled());
    EXPECT_TRUE(btnChangeFolder->isEnabled());
    EXPECT_EQ(edCurrentDir->text(), "/");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    new QTreeWidgetItem(tvFolders, QStringList{"pub"});
    lvFiles->Items()->Assign({{"readme.txt", "readme.txt", -1}});
    btnConnect->click();
    EXPECT_FALSE(Form->FTP.Connected());
    // The session ends as servers like it: QUIT, and its reply.
    EXPECT_EQ(ProtocolOf(*Form).mid(ProtocolOf(*Form).size() - 2), (QStringList{"Sent: QUIT", "Recv: 221 Goodbye."}));
    EXPECT_EQ(LogOf(*Form).mid(5), (QStringList{"Disconnecting from 127.0.0.1.", "Not connected."}));
    EXPECT_EQ(tvFolders->topLevelItemCount(), 0);
    EXPECT_EQ(lvFiles->Count(), 0);
    ExpectDisconnectedState();
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
}

// A failed connect says in words what went wrong, and ends disconnected;
// a server's refusal is shown in a box as well, since the user must act.
TEST_F(ConnectionBar, AFailedConnectSaysWhyInTheLog)
{
    FtpServer server;
    const int closed = FreeLoopbackPort();
    const struct {
        QString Address, Password, LastEntry;
        bool Box;
    } cases[] = {
        {QString("127.0.0.1:%1").arg(closed), FtpServer::Password,
         QString("Nothing is listening at 127.0.0.1:%1 (connection refused).").arg(closed), false},
        {"no-such-host.invalid", FtpServer::Password, "Could not find the host \"no-such-host.invalid\".", false},
        {QString("127.0.0.1:%1").arg(server.Port()), "wrong", "530 Authentication failed.", true},
        {QString("sftp://127.0.0.1:%1").arg(closed), FtpServer::Password,
         QString("Nothing is listening at 127.0.0.1:%1 (connection refused).").arg(closed), false},
    };
    auto *pages = Form->findChild<QTabWidget *>("pcLog");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Address.toStdString());
        Dialogs.Errors.clear();
        pages->setCurrentIndex(1);  // the Transfers page in front
        TypeAddress(c.Address);
        edUserName->setText(FtpServer::User);
        edPassword->setText(c.Password);
        actConnect->trigger();
        EXPECT_FALSE(Form->FTP.Connected());
        EXPECT_EQ(LogOf(*Form).last(), c.LastEntry);
        // A host never found leaves no "Disconnecting from ." behind.
        EXPECT_FALSE(LogOf(*Form).contains("Disconnecting from ."));
        EXPECT_EQ(Dialogs.Errors, c.Box ? QStringList{c.LastEntry} : QStringList());
        // Without a box, the log comes to the front with the line marked.
        if (!c.Box) {
            EXPECT_EQ(pages->currentWidget(), lbConnection);
            ASSERT_TRUE(lbConnection->currentItem());
            EXPECT_EQ(lbConnection->currentItem()->text(), c.LastEntry);
        }
        ExpectDisconnectedState();
    }
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

// A password about to cross the network in clear text is asked about
// first: TLS instead, on unencrypted, or nothing; a kept answer holds for
// the server, across runs. Anonymous logins and this machine go unasked.
TEST_F(ConnectionBar, APlainPasswordToAnotherMachineIsAskedAboutFirst)
{
    const QString far = "ftp.example.invalid";
    const struct {
        QString Address, User;
        std::optional<TChoice> Answer;  // none: not asked
        TIdUseTLS Used;                 // utNoTLS also for "nothing tried"
    } cases[] = {
        {far, "u", TChoice{2, true}, utNoTLS},
        {far, "u", TChoice{1, false}, utNoTLS},
        {far, "anonymous", std::nullopt, utNoTLS},
        {"127.0.0.2", "u", std::nullopt, utNoTLS},
        {"ftpes://" + far, "u", std::nullopt, utUseExplicitTLS},
        {far, "u", TChoice{0, true}, utUseExplicitTLS},
        {far, "u", std::nullopt, utUseExplicitTLS},  // kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.Address + " " + c.User).toStdString());
        Dialogs.ChoicesAsked.clear();
        Dialogs.ChoiceAnswers.clear();
        if (c.Answer)
            Dialogs.ChoiceAnswers.push_back(*c.Answer);
        Form->FTP.UseTLS = utNoTLS;
        Form->Log().Clear();
        TypeAddress(c.Address);
        edUserName->setText(c.User);
        edPassword->setText("p");
        actConnect->trigger();
        ASSERT_EQ(Dialogs.ChoicesAsked.size(), c.Answer ? 1u : 0u);
        if (c.Answer) {
            EXPECT_EQ(Dialogs.ChoicesAsked[0].Text, "Send the password to " + far + " unencrypted?");
            EXPECT_FALSE(Dialogs.ChoicesAsked[0].CheckBox.isEmpty());
            EXPECT_EQ(Dialogs.ChoicesAsked[0].Escape, 2) << "Escape sends nothing";
        }
        const bool cancelled = c.Answer && c.Answer->Answer == 2;
        EXPECT_EQ(LogOf(*Form).isEmpty(), cancelled);
        EXPECT_EQ(Form->FTP.UseTLS, c.Used);
    }
    Stop();
    Start();
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Dialogs.ChoicesAsked.clear();
    TypeAddress(far);
    edUserName->setText("u");
    edPassword->setText("p");
    actConnect->trigger();
    EXPECT_TRUE(Dialogs.ChoicesAsked.empty());
    EXPECT_EQ(Form->FTP.UseTLS, utUseExplicitTLS);
}

// The control connection's lines are in the log, the password masked; the
// log's menu switches them, and the choice is kept.
TEST_F(ConnectionBar, TheProtocolShowsInTheLogWithThePasswordMasked)
{
    FtpServer server;
    TypeAddress(QString("127.0.0.1:%1").arg(server.Port()));
    edUserName->setText(FtpServer::User);
    edPassword->setText(FtpServer::Password);
    actConnect->trigger();
    ASSERT_TRUE(Form->FTP.Connected());
    const QStringList protocol = ProtocolOf(*Form);
    EXPECT_TRUE(protocol.contains("Recv: 220 Veldra test server ready."));
    EXPECT_TRUE(protocol.contains("Sent: user tester"));
    EXPECT_TRUE(protocol.contains("Sent: pass ****"));
    EXPECT_FALSE(protocol.join('\n').contains(FtpServer::Password));
    EXPECT_TRUE(protocol.contains("Sent: PWD"));

    ASSERT_TRUE(ShowProtocol1->isChecked());
    ShowProtocol1->trigger();
    const int before = int(ProtocolOf(*Form).size());
    btnChangeFolder->click();
    EXPECT_EQ(ProtocolOf(*Form).size(), before);
    Stop();
    EXPECT_EQ(ReadSettings()->value("ShowProtocol").toInt(), 0);
    Start();
    EXPECT_FALSE(ShowProtocol1->isChecked());
    EXPECT_FALSE(Form->FTPLog.Active());
}

// A password in a typed address goes to the password box and nowhere
// else: not the user sent, the log, the list of addresses or the settings.
TEST_F(ConnectionBar, APasswordInATypedAddressStaysOutOfTheLogAndTheSettings)
{
    FtpServer server;
    TypeAddress(QString("ftp://%1:%2@127.0.0.1:%3").arg(FtpServer::User, FtpServer::Password).arg(server.Port()));
    Press(Qt::Key_Return);
    ASSERT_TRUE(Form->FTP.Connected());
    EXPECT_EQ(edUserName->text(), FtpServer::User);
    EXPECT_EQ(edPassword->text(), FtpServer::Password);
    EXPECT_EQ(cbAddress->currentText(), QString("ftp://127.0.0.1:%1").arg(server.Port()));
    EXPECT_TRUE(ProtocolOf(*Form).contains("Sent: user tester"));
    btnConnect->click();
    QStringList remembered;
    for (int i = 0; i < cbAddress->count(); ++i)
        remembered << cbAddress->itemText(i);
    const QString everything = LogOf(*Form).join('\n') + ProtocolOf(*Form).join('\n') + remembered.join('\n');
    EXPECT_FALSE(everything.contains(FtpServer::Password)) << everything.toStdString();
    EXPECT_TRUE(remembered.contains(QString("ftp://127.0.0.1:%1").arg(server.Port())));
    Stop();
    QFile file(SettingsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(FtpServer::Password));
}

// A start folder the server refuses leaves the window connected in the
// login folder, with no message box; the refusal is in the log.
TEST_F(ConnectionBar, ARefusedStartFolderShowsTheLoginFolder)
{
    FtpServer server;
    std::filesystem::create_directory(server.Root().Path() / "pub");
    PointSite(1, QString("localhost:%1").arg(server.Port()), "/no-such-folder");
    actConnect->trigger();
    EXPECT_TRUE(Form->FTP.Connected());
    EXPECT_EQ(sbMain->PanelText(0), "Status: Online");
    EXPECT_EQ(edCurrentDir->text(), "/");
    EXPECT_EQ(Folders(), (QStringList{"..", "pub"}));
    EXPECT_TRUE(LogOf(*Form).filter(QRegularExpression("^550 ")).size() == 1)
        << LogOf(*Form).join('\n').toStdString();
    EXPECT_TRUE(Dialogs.Errors.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The server's side of a login as "u" with "p", up to the listing of "/":
// its data connection, opened.
std::unique_ptr<PeerSocket> ServeLoginUpToTheListing(PeerSocket &peer)
{
    peer.Send("220 Ready\r\n");
    // Answered as they come: a second session may skip what it knows.
    const std::map<std::string, const char *> replies = {
        {"user u", "331 Password\r\n"}, {"pass p", "230 In\r\n"},    {"type I", "200 Binary\r\n"},
        {"syst", "215 UNIX\r\n"},       {"FEAT", "211 No features\r\n"}, {"PWD", "257 \"/\"\r\n"},
        {"CWD /", "250 Here\r\n"},     {"type A", "200 ASCII\r\n"}};
    for (std::string command = peer.ReadLine(); command != "PASV"; command = peer.ReadLine()) {
        const auto reply = replies.find(command);
        EXPECT_NE(reply, replies.end()) << command;
        peer.Send(reply == replies.end() ? "500 Unknown\r\n" : reply->second);
    }
    int port = 0;
    const int listener = ListenLoopback(1, port);
    peer.Send(PassiveReply(port));
    EXPECT_EQ(peer.ReadLine(), "list");
    auto data = std::make_unique<PeerSocket>(::accept(listener, nullptr, nullptr));
    ::close(listener);
    peer.Send("150 Here\r\n");
    return data;
}

// The server's side of a login as "u" with "p" and the listing of "/".
void ServeLogin(PeerSocket &peer, const std::string &listing)
{
    ServeLoginUpToTheListing(peer)->Send(listing);
    peer.Send("226 Done\r\n");
}

// A listing that ends before its end, because the server went or the user
// disconnected, says what happened after the login, where the user looks.
TEST_F(ConnectionBar, AListingCutShortSaysWhatHappened)
{
    const struct {
        bool UserDisconnects;
        const char *LastEntry;
    } cases[] = {
        {false, "The listing of / failed: the connection was closed by the server."},
        {true, "The listing of / was stopped by the disconnect."},
    };
    auto *pages = Form->findChild<QTabWidget *>("pcLog");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.LastEntry);
        ScriptedPeer server;
        server.Serve([&c](PeerSocket &peer) {
            const auto data = ServeLoginUpToTheListing(peer);
            data->Send("-rw-r--r-- 1 a b 1 Jan 1 2020 half");
            if (c.UserDisconnects)
                peer.WaitForClose();
        });
        pages->setCurrentIndex(1);
        TypeAddress(QString("127.0.0.1:%1").arg(server.Port()));
        edUserName->setText("u");
        edPassword->setText("p");
        QTimer disconnect;
        disconnect.setSingleShot(true);
        QObject::connect(&disconnect, &QTimer::timeout, [&] { actConnect->trigger(); });
        if (c.UserDisconnects)
            disconnect.start(300);
        actConnect->trigger();
        server.Join();
        EXPECT_FALSE(Form->FTP.Connected());
        EXPECT_EQ(LogOf(*Form).last(), c.LastEntry) << LogOf(*Form).join('\n').toStdString();
        EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join('\n').toStdString();
        // What the user did needs no showing; what the server did does.
        EXPECT_EQ(pages->currentWidget() == lbConnection, !c.UserDisconnects);
        ExpectDisconnectedState();
    }
}

// A listing that fails leaves the views as they were; the folder box shows
// the folder the server moved to.
TEST_F(ConnectionBar, AFailedListingLeavesTheViews)
{
    ScriptedPeer server;
    server.Serve([](PeerSocket &peer) {
        ServeLogin(peer, "drwxr-xr-x 2 a b 0 Jan 1 2020 kept\r\n-rw-r--r-- 1 a b 1 Jan 1 2020 kept.txt\r\n");
        for (const auto &[command, reply] : {std::pair{"CWD /other", "250 There\r\n"},
                                             std::pair{"PWD", "257 \"/other\"\r\n"}}) {
            EXPECT_EQ(peer.ReadLine(), command);
            peer.Send(reply);
        }
        EXPECT_EQ(peer.ReadLine(), "PASV");
        int port = 0;
        const int listener = ListenLoopback(1, port);
        peer.Send(PassiveReply(port));
        EXPECT_EQ(peer.ReadLine(), "list");
        peer.Send("550 Cannot list\r\n");
        ::close(listener);
        peer.WaitForClose();
    });
    TypeAddress(QString("127.0.0.1:%1").arg(server.Port()));
    edUserName->setText("u");
    edPassword->setText("p");
    actConnect->trigger();
    ASSERT_TRUE(Form->FTP.Connected());
    ASSERT_EQ(lvFiles->Count(), 1);
    edCurrentDir->setText("/other");
    btnChangeFolder->click();
    ASSERT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_EQ(Dialogs.Errors[0], "550 Cannot list");
    EXPECT_EQ(edCurrentDir->text(), "/other");
    EXPECT_EQ(lvFiles->Count(), 1);
    EXPECT_EQ(lvFiles->Caption(0), "kept.txt");
    EXPECT_EQ(tvFolders->topLevelItemCount(), 2);
    actConnect->trigger();
    server.Join();
}

// A server that ends an idle session is noticed at once: the window goes
// offline as on a Disconnect, with one line saying why.
// The server ends an idle session: said once in its words, the window
// goes offline and keeps what it shows, and the user's next action (F5)
// logs in again and goes on.
TEST_F(ConnectionBar, AServerThatClosesAnIdleSessionIsNoticedAndTheNextActionConnectsAgain)
{
    ScriptedPeer server;
    server.Serve([](PeerSocket &peer) {
        ServeLogin(peer, "-rw-r--r-- 1 a b 1 Jan 1 2020 idle.txt\r\n");
        peer.Send("421 No-transfer-time exceeded. Closing control connection.\r\n");
        peer.Close();
    });
    TypeAddress(QString("127.0.0.1:%1").arg(server.Port()));
    edUserName->setText("u");
    edPassword->setText("p");
    actConnect->trigger();
    sbMain->SetPanelText(2, "Download speed 9.00 KB/s");
    server.Join();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->FTP.Connected(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return sbMain->PanelText(0) == "Status: Offline"; }, 5000));
    EXPECT_EQ(LogOf(*Form).filter("The server closed").size(), 1);
    EXPECT_EQ(LogOf(*Form).last(),
              "The server closed the connection: 421 No-transfer-time exceeded. Closing control connection.");
    EXPECT_EQ(btnConnect->toolTip(), "Connect to server.");
    EXPECT_EQ(lvFiles->Count(), 1);
    EXPECT_TRUE(actDownload->isEnabled());
    EXPECT_EQ(sbMain->PanelText(2), "");
    EXPECT_TRUE(Dialogs.Errors.isEmpty());

    server.Serve([](PeerSocket &peer) { ServeLogin(peer, "-rw-r--r-- 1 a b 1 Jan 1 2020 again.txt\r\n"); });
    ClickInto(lvFiles);
    Press(Qt::Key_F5);
    server.Join();
    EXPECT_EQ(sbMain->PanelText(0), "Status: Online");
    EXPECT_TRUE(LogOf(*Form).contains(QString("Connecting to 127.0.0.1:%1 again.").arg(server.Port())))
        << LogOf(*Form).join('\n').toStdString();
    ASSERT_EQ(lvFiles->Count(), 1);
    EXPECT_EQ(lvFiles->Caption(0), "again.txt");
    EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join('\n').toStdString();
}

TEST_F(ConnectionBar, AChosenSiteStartsInItsDefaultFolder)
{
    FtpServer server;
    std::filesystem::create_directory(server.Root().Path() / "in");
    PointSite(1, QString("localhost:%1").arg(server.Port()), "/in");
    EXPECT_EQ(edUserName->text(), FtpServer::User);
    EXPECT_EQ(edCurrentDir->text(), "/in");
    actConnect->trigger();
    ASSERT_TRUE(Form->FTP.Connected());
    EXPECT_EQ(edCurrentDir->text(), "/in");
    actConnect->trigger();
}

TEST_F(ConnectionBar, TypingASavedAddressFillsTheBarButChoosesNoItem)
{
    TypeAddress("FTP.TWO.EXAMPLE");
    EXPECT_EQ(cbAddress->currentText(), "ftp.two.example");
    EXPECT_EQ(edUserName->text(), "bob");
    EXPECT_EQ(edCurrentDir->text(), "/in");
    EXPECT_EQ(cbAddress->currentIndex(), -1);
    Type("x");
    EXPECT_EQ(edUserName->text(), "Anonymous");
    EXPECT_EQ(edPassword->text(), "");
}

TEST_F(ConnectionBar, CtrlIAddsANewSiteAndUpdatesOneThatDiffersInCase)
{
    TypeAddress("new.example");
    Press(Qt::Key_Tab);
    Type("carol");
    Press(Qt::Key_Tab);
    Type("pw3");
    Press(Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(Form->Sites.Count(), 3);
    EXPECT_EQ(cbAddress->count(), 3);
    EXPECT_EQ(cbAddress->itemText(2), "new.example");
    EXPECT_EQ(Form->Sites[2].UserName, "carol");
    EXPECT_EQ(Form->Sites[2].Password, "pw3");
    EXPECT_EQ(Form->Sites[2].DefaultFolder, "");
    EXPECT_EQ(edPassword->text(), "pw3");  // the key was consumed, no tab typed

    // Typed, the text would take the saved letter case at its last key.
    cbAddress->setEditText("FTP.One.Example");
    edUserName->setText("alice2");
    edPassword->setText("a2");
    ClickInto(cbAddress);
    Press(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(Form->Sites.Count(), 3);
    EXPECT_EQ(Form->Sites[0].Address, "ftp.one.example");
    EXPECT_EQ(Form->Sites[0].UserName, "alice2");
    EXPECT_EQ(Form->Sites[0].Password, "a2");
    EXPECT_EQ(Form->Sites[0].DefaultFolder, "/pub");
    EXPECT_EQ(cbAddress->itemText(0), "ftp.one.example");  // the item keeps its text
}

TEST_F(ConnectionBar, TabMovesTheFocusAndAddsNoSite)
{
    TypeAddress("tab.example");
    Press(Qt::Key_Tab);
    EXPECT_EQ(Form->Sites.Count(), 2);
    EXPECT_EQ(cbAddress->count(), 2);
    EXPECT_EQ(QApplication::focusWidget(), edUserName);
}

// Ctrl+D is Download wherever the focus is, the address box too; a saved
// site goes by Ctrl+Shift+Del, after a question naming it, and is logged.
TEST_F(ConnectionBar, ASiteIsDeletedByItsOwnKeyAfterAQuestion)
{
    ASSERT_EQ(cbAddress->currentIndex(), 0);
    int downloads = 0;
    QObject::connect(actDownload, &QAction::triggered, [&] { ++downloads; });
    actDownload->setEnabled(true);  // as when connected
    ClickInto(cbAddress);
    Press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(Form->Sites.Count(), 2);
    EXPECT_TRUE(Dialogs.Questions.isEmpty());

    Press(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);  // answered No
    ASSERT_EQ(Dialogs.Questions, QStringList{"Delete the saved site \"ftp.one.example\" and its password?"});
    EXPECT_EQ(Form->Sites.Count(), 2);
    Dialogs.ConfirmAnswers = {true};
    Press(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Form->Sites.Count(), 1);
    EXPECT_EQ(Form->Sites[0].Address, "ftp.two.example");
    EXPECT_EQ(cbAddress->count(), 1);
    EXPECT_EQ(edUserName->text(), "bob");
    EXPECT_TRUE(LogOfContains("Site \"ftp.one.example\" deleted."));

    // Typed text is no saved site: nothing goes, and nothing is asked.
    TypeAddress("other");
    Press(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Form->Sites.Count(), 1);
    EXPECT_EQ(Dialogs.Questions.size(), 2);
}

TEST(IsThisMachine, LoopbackAndItsOwnNameOnly)
{
    char own[256] = {};
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    const std::pair<QString, bool> cases[] = {
        {"localhost", true},      {"LocalHost", true},         {"::1", true},        {"::ffff:127.0.0.1", true},
        {"127.9.9.9", true},      {QString::fromLocal8Bit(own), true}, {"10.0.0.1", false}, {"128.0.0.1", false},
        {"ftp.example.com", false}, {"::2", false},
    };
    for (const auto &[host, local] : cases)
        EXPECT_EQ(IsThisMachine(host), local) << host.toStdString();
}

TEST(HostAddressSplit, PortOnlyWhenTheTailIsAValidPort)
{
    using S = THostAddress;
    const struct {
        const char *Text, *Host;
        int Port;
        THostAddress::TSecurity Security;
    } cases[] = {
        {"ftp.example.com", "ftp.example.com", 21, S::Plain},
        {"ftp.example.com:2121", "ftp.example.com", 2121, S::Plain},
        {"127.0.0.1:65535", "127.0.0.1", 65535, S::Plain},
        {"host:0", "host:0", 21, S::Plain},
        {"host:65536", "host:65536", 21, S::Plain},
        {"host:", "host:", 21, S::Plain},
        {"host:21x", "host:21x", 21, S::Plain},
        {"host:+21", "host:+21", 21, S::Plain},
        {"a:b:990", "a:b:990", 21, S::Plain},
        {"::1", "::1", 21, S::Plain},
        {"[::1]", "::1", 21, S::Plain},
        {"[::1]:2121", "::1", 2121, S::Plain},
        {"ftpes://[fe80::1%eth0]:2121/pub", "fe80::1%eth0", 2121, S::ExplicitTLS},
        {"", "", 21, S::Plain},
        {"ftp://host", "host", 21, S::Plain},
        {"FTPES://host:2121", "host", 2121, S::ExplicitTLS},
        {"ftps://host", "host", 990, S::ImplicitTLS},
        {"ftps://host:9990/pub/", "host", 9990, S::ImplicitTLS},
        {"ftpes://", "", 21, S::ExplicitTLS},
        {"sftp://127.0.0.1", "127.0.0.1", 22, S::SSH},
        {"SFTP://ann@host:2222/home/ann", "host", 2222, S::SSH},
        {"sftp://ann@work@host", "host", 22, S::SSH},
        {"ftp://ann:pass:word@host:2121", "host", 2121, S::Plain},
    };
    for (const auto &c : cases) {
        const THostAddress address = SplitHostAddress(c.Text);
        EXPECT_EQ(address.Host, c.Host) << c.Text;
        EXPECT_EQ(address.Port, c.Port) << c.Text;
        EXPECT_EQ(address.Security, c.Security) << c.Text;
        EXPECT_EQ(address.Unsupported, "") << c.Text;
    }
    // A user and password, apart from the address that shows and logs.
    const struct {
        const char *Text, *User, *Password, *Clean;
    } logins[] = {
        {"sftp://ann@work@host", "ann@work", nullptr, "sftp://host"},
        {"sftp://host", "", nullptr, "sftp://host"},
        {"ftp://ftptest:secretpw@host:2121/pub", "ftptest", "secretpw", "ftp://host:2121/pub"},
        {"ftptest:secretpw@host", "ftptest", "secretpw", "host"},
        {"ftpes://me%40corp:a%3Ab@[::1]:21", "me@corp", "a:b", "ftpes://[::1]:21"},
        {"ftp://ann:@host", "ann", "", "ftp://host"},
    };
    for (const auto &c : logins) {
        const THostAddress address = SplitHostAddress(c.Text);
        EXPECT_EQ(address.User, c.User) << c.Text;
        EXPECT_EQ(address.HasPassword, c.Password != nullptr) << c.Text;
        EXPECT_EQ(address.Password, c.Password ? c.Password : "") << c.Text;
        EXPECT_EQ(AddressWithoutLogin(c.Text), c.Clean) << c.Text;
    }
    EXPECT_EQ(SplitHostAddress("http://host").Unsupported, "Veldra speaks FTP and SFTP only: \"http://\" is not supported.");
}

}  // namespace
