// The main window with its dialogs in a working folder of its own, as the tests drive it.
#include "tests/support/app_fixture.h"

#include "tests/support/dialog_answer.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
    form2 = std::make_unique<TForm2>(form.get());
    form->Form2 = form2.get();
    form3 = std::make_unique<TForm3>(form.get());
    form->Form3 = form3.get();
    form4 = std::make_unique<TForm4>(dashboard.GbxList, form.get());
    form->Form4 = form4.get();
    frChart = std::make_unique<TFrChart>(form.get());
    form->FrChart = frChart.get();
}

App::~App()
{
    frChart.reset();
    form4.reset();
    form3.reset();
    form2.reset();
    login.reset();
    form.reset();
}

void App::Setup(const std::function<void(TFrXMPPLogin&)>& fill)
{
    WithDialog([this] { form->XMPPSetupClick(); },
        [this, &fill](QWidget& dialog) {
            QCOMPARE(&dialog, static_cast<QWidget*>(login.get()));
            fill(*login);
        });
}
