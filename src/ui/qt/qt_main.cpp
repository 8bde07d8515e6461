// Entry point of the tool on Linux: the Qt backend, then the application.
#include <QApplication>

#include "ui/framework.h"
#include "ui/qt/qt_backend.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::QtBackend backend;
    ui::SetBackend(&backend);
    const int status = ui::RunApplication();
    ui::SetBackend(nullptr);
    return status;
}
