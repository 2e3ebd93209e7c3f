#pragma once

#include "app/pages/page.h"
#include "project/project_commands.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace qm::app {

// "Account Settings": the Blogger and WordPress accounts of the current project.
class AccountPage : public Page {
    Q_OBJECT
public:
    explicit AccountPage(TFMain& main);

    QCheckBox *c1, *c2;
    QLineEdit *bID, *bUser, *bPass, *bURL, *wUser, *wPass, *wURL, *cat;
    QPushButton* bOk;
    QPushButton* bConnect;  // "Connect Blogger account…"
    QLabel* bConnection;    // whether the blog has a connection

    // The services whose accounts live outside the blog table, one at a time.
    QComboBox* sService;
    QLabel* sReady;  // whether the chosen service's account is complete
    QPushButton* sSetUp;
    // The chosen service's account in a dialog: its fields as its descriptor declares them, a
    // browser sign-in where it has one. OK keeps them with the page's edits.
    void sSetUpClick();

    // Connects the Blogger account of the shown project through the browser.
    void bConnectClick();
    // Shows whether the shown project's Blogger blog has a connection.
    void showConnection();

    // TS0Show: the current project's account fields, or a blank page without one.
    void showPage() override;
    // Every edit of the page marks it changed.
    void c1Click();
    // Save Changes of the account pages (this one and "Posting Add-On").
    void bOkClick();

    // The fields as the controls hold them, the add-on text from `sig`.
    AccountFields fields(const std::string& sig) const;

private:
    void showReadiness();
    // The accounts of those services as shown and edited, saved with Save Changes.
    ServiceAccounts editedAccounts_;

signals:
    // Save Changes of the account pages is about to run (a click or a Yes to the prompt).
    void saving();
};

}  // namespace qm::app
