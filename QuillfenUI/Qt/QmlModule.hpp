#pragma once

class QQmlEngine;
class QString;
class QUrl;

namespace quillfen::ui {

// Readies an engine for one of this build's QML modules (quillfen_qml_module in CMake):
// the modules' root in the resources goes on its import path. registration is the
// module's generated qml_register_types_<URI>; naming it keeps the generated file in the
// program, and that file registers the module's C++ types when an engine first imports
// the module.
void useQmlModule(QQmlEngine& engine, void (*registration)());

// A file of a module in the resources, by the module's path ("Quillfen/UI/Qt"). A
// component made from QML data at such an address sees the module's files without an
// import.
QUrl qmlModuleFile(const QString& modulePath, const QString& fileName);

} // namespace quillfen::ui
