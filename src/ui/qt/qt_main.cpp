// Entry point of the tool on Linux: the Qt backend, then the application.
#include <QApplication>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework.h"
#include "ui/language.h"
#include "ui/qt/qt_backend.h"

namespace {

// Qt's messages while the platform plugin starts. Qt reports a display it
// cannot reach with several lines and then aborts; the tool says so in one
// line instead and exits with status 1. Messages of a start that works are
// handed on unchanged.
std::vector<std::pair<QtMsgType, QString>> g_startupMessages;
QtMessageHandler g_previousHandler = nullptr;

void OnStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QString category = context.category != nullptr ? QString::fromUtf8(context.category) : QString();
    g_startupMessages.emplace_back(type, category.isEmpty() || category == QLatin1String("default")
                                             ? text
                                             : category + QLatin1String(": ") + text);
    if (type != QtFatalMsg) {
        return;
    }
    // The first message names the cause (the display or the plugin that failed).
    const QString cause = g_startupMessages.front().second.section(QLatin1Char('\n'), 0, 0).trimmed();
    std::fprintf(stderr, "rx8140kt-sensor-adjust: no display to open the window on (%s)\n",
                 cause.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void EndStartupMessages() {
    qInstallMessageHandler(g_previousHandler);
    const QMessageLogContext context;
    for (const auto& [type, text] : g_startupMessages) {
        qt_message_output(type, context, text);
    }
    g_startupMessages.clear();
}

}  // namespace

int main(int argc, char** argv) {
    // The desktop entry (packaging/linux) the windows belong to: on Wayland
    // their icon and grouping come from it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.rx8140kt.SensorAdjust"));
    g_previousHandler = qInstallMessageHandler(OnStartupMessage);
    QApplication application(argc, argv);
    EndStartupMessages();
    // The user's languages in gettext's order (LANGUAGE, LC_ALL,
    // LC_MESSAGES, LANG), as Qt reads them.
    std::vector<std::string> languages;
    for (const QString& language : QLocale::system().uiLanguages()) {
        languages.push_back(language.toStdString());
    }
    ui::UseLanguageFor(languages);
    ui::QtBackend backend;
    ui::SetBackend(&backend);
    const int status = ui::RunApplication();
    ui::SetBackend(nullptr);
    return status;
}
