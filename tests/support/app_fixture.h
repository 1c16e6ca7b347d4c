// The main window with its dialogs in a working folder of its own, as the tests drive it.
#pragma once

#include "app/tform1.h"
#include "charts/tfrchart.h"
#include "dashboard/card.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "xmpp/xmpp.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

void WriteFile(const QString& name, const QByteArray& bytes);
QByteArray ReadFile(const QString& name);

// Makes a new empty folder the working directory for its lifetime; the INI files land there.
class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
};

// The main window and its login dialog, created as the application creates them.
struct App
{
    XMPP client;
    Card dashboard;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TFrXMPPLogin> login;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    std::unique_ptr<TFrChart> frChart;

    App();
    ~App();
    // Runs the XMPP settings command, the dialog answered by fill once it is open.
    void Setup(const std::function<void(TFrXMPPLogin&)>& fill);
};
