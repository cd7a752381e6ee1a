#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <string>

// The optimised build compiles the QML ahead of time, and drops a property read whose value
// is not used: a binding that reads a property as a statement of its own, only so that it
// follows it, stops following it there, while the checked build, which loads the QML from
// its source, still does. No QML file the window is made of does that.
TEST(Bindings, NoQmlFileReadsAPropertyAsAStatementOfItsOwn) {
    // A dotted name alone, from the start of a line or after "{" or ";" to ";", "}" or the
    // end of the line.
    const QRegularExpression bareRead(
        QStringLiteral(R"((?:^|[{;])\s*([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)+)\s*(?:;|\}|$))"));
    int files = 0;
    std::string found;
    QDirIterator it(QStringLiteral(":/qt/qml/Quillfen"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString code = lines[i].section(QStringLiteral("//"), 0, 0);
            if (code.trimmed().startsWith(QStringLiteral("import "))) {
                continue;
            }
            if (const auto match = bareRead.match(code); match.hasMatch()) {
                found += path.toStdString() + ":" + std::to_string(i + 1) + ": " + lines[i].trimmed().toStdString() + "\n";
            }
        }
    }
    // The settings window's modules, and the kit's and the popup's they use.
    EXPECT_GT(files, 100);
    EXPECT_EQ(found, "");
}
