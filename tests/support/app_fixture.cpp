// The main window with its dialogs in a working folder of its own, as the tests drive it.
#include "tests/support/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QTimer>

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture %s", qPrintable(name));
    f.write(bytes);
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

WorkFolder::WorkFolder()
    : m_oldDir(QDir::currentPath())
{
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

WorkFolder::~WorkFolder() { QDir::setCurrent(m_oldDir); }

App::App()
{
    form = std::make_unique<TForm1>(client, dashboard);
    login = std::make_unique<TFrXMPPLogin>(form.get());
    form->FrXMPPLogin = login.get();
}

App::~App()
{
    login.reset();
    form.reset();
}

void App::Setup(const std::function<void(TFrXMPPLogin&)>& fill)
{
    QTimer::singleShot(0, login.get(), [this, fill] { fill(*login); });
    form->XMPPSetupClick();
}
