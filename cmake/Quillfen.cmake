# Shared build rules: warnings, sanitizers, the bundle tree, and one helper that
# declares a module library with its GoogleTest executables.

set(QUILLFEN_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Quillfen.app/Contents)
set(QUILLFEN_BIN_DIR ${QUILLFEN_BUNDLE_DIR}/MacOS)
set(QUILLFEN_RESOURCES_DIR ${QUILLFEN_BUNDLE_DIR}/Resources)
file(MAKE_DIRECTORY ${QUILLFEN_BIN_DIR} ${QUILLFEN_RESOURCES_DIR})

# `cmake --install` copies the bundle to <prefix>/Quillfen.app: the user's own
# ~/.local/opt unless a prefix is given. The programs come from install(TARGETS) so no
# build-tree run path goes with them; Info.plist and Resources/ as the build made them.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt" CACHE PATH "Where Quillfen.app is installed" FORCE)
endif()
set(QUILLFEN_INSTALL_CONTENTS Quillfen.app/Contents)
install(FILES ${QUILLFEN_BUNDLE_DIR}/Info.plist DESTINATION ${QUILLFEN_INSTALL_CONTENTS})
install(DIRECTORY ${QUILLFEN_RESOURCES_DIR} DESTINATION ${QUILLFEN_INSTALL_CONTENTS} USE_SOURCE_PERMISSIONS)

# Precompiled headers: the standard library, nlohmann/json and {fmt} are most of what
# every file parses, and GoogleTest of every test file. With clang a header is built
# once per target in a few seconds; GCC's are hundreds of megabytes each, so it goes
# without them by default.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(QUILLFEN_PCH "Precompiled headers for every library and test program" ${_pch_default})
set(QUILLFEN_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <variant> <vector> <nlohmann/json.hpp> <fmt/format.h>)
if(QUILLFEN_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # No timestamp in the header, so ccache can take it.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# A target asks for the shared header of its kind; quillfen_share_pch() hands them out
# once every target exists.
function(quillfen_pch target)
  if(QUILLFEN_PCH)
    set_property(GLOBAL APPEND PROPERTY QUILLFEN_PCH_LIBRARIES ${target})
  endif()
endfunction()

# mold links the many sanitizer-instrumented test programs several times faster than
# the default linker.
find_program(QUILLFEN_MOLD mold)
if(QUILLFEN_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_library(quillfen_options INTERFACE)
target_compile_options(quillfen_options INTERFACE -Wall -Wextra)
# Every target compiles with -pthread, which pkg-config gives to some libraries: a shared
# precompiled header needs one setting everywhere.
target_compile_options(quillfen_options INTERFACE -pthread)
# The one source of the version: project(VERSION) in the top CMakeLists.txt.
target_compile_definitions(quillfen_options INTERFACE QUILLFEN_VERSION="${PROJECT_VERSION}")
if(QUILLFEN_WERROR)
  target_compile_options(quillfen_options INTERFACE -Werror)
endif()
if(QUILLFEN_SANITIZE)
  target_compile_options(quillfen_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillfen_options INTERFACE -fsanitize=address,undefined)
  # The sanitizers' tables give a position-independent program about a million
  # relocations to apply at every start, a quarter of a short command's time; the
  # tests start programs thousands of times.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
if(QUILLFEN_FUZZ)
  target_compile_options(quillfen_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(quillfen_options INTERFACE -fsanitize=address,undefined)
endif()

function(quillfen_write_bundle_info)
  if(QUILLFEN_FLAVOUR STREQUAL "staging")
    set(QUILLFEN_BUNDLE_ID "dev.quillfen.Quillfen.staging")
  else()
    set(QUILLFEN_BUNDLE_ID "dev.quillfen.Quillfen")
  endif()
  # The updater's feed and the Ed25519 key its archives are signed with (base64): a
  # release build names both; without them the app has no updater.
  set(QUILLFEN_UPDATE_FEED "" CACHE STRING "HTTPS address of the update feed")
  set(QUILLFEN_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of the update archives, base64")
  set(_update_keys "")
  if(QUILLFEN_UPDATE_FEED AND QUILLFEN_UPDATE_PUBLIC_KEY)
    set(_update_keys "  <key>QuillfenUpdateFeed</key>
  <string>${QUILLFEN_UPDATE_FEED}</string>
  <key>QuillfenUpdatePublicKey</key>
  <string>${QUILLFEN_UPDATE_PUBLIC_KEY}</string>
")
  endif()
  file(WRITE ${QUILLFEN_BUNDLE_DIR}/Info.plist
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
  <key>CFBundleIdentifier</key>
  <string>${QUILLFEN_BUNDLE_ID}</string>
  <key>CFBundleShortVersionString</key>
  <string>${PROJECT_VERSION}</string>
  <key>CFBundleVersion</key>
  <string>${PROJECT_VERSION}</string>
  <key>QuillfenFlavour</key>
  <string>${QUILLFEN_FLAVOUR}</string>
${_update_keys}</dict>
</plist>
")
endfunction()

# quillfen_headers(<target> <PUBLIC|INTERFACE>): the target's headers are included by
# their folder's path from the top of the tree, "<folder>/<Header>.hpp", or for a library
# in a subfolder "<folder>/<sub>/<Header>.hpp". The include path is a folder of the
# target's own in the build tree holding a link to its source folder, so code sees only
# the headers of the targets it links: a new dependency between modules is a visible CMake
# change. A subfolder with a CMakeLists.txt of its own is another library, usually on a
# higher floor: its parent's folder then links each entry but that subfolder, so linking
# the parent does not show the subfolder's headers. tests/header-guard builds probes that
# show an include of an unlinked module fails.
function(quillfen_headers target scope)
  set(inc ${CMAKE_BINARY_DIR}/include/${target})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(dest ${inc}/${rel})
  # A link left where this layout needs a folder (or the reverse) by an older build tree.
  set(path ${inc})
  string(REPLACE "/" ";" parts ${rel})
  list(POP_BACK parts)
  foreach(part IN LISTS parts)
    string(APPEND path /${part})
    if(IS_SYMLINK ${path})
      file(REMOVE ${path})
    endif()
  endforeach()
  get_filename_component(parent ${dest} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})

  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(libraries "")
  foreach(entry IN LISTS entries)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt)
      list(APPEND libraries ${entry})
    endif()
  endforeach()

  if(NOT libraries)
    if(IS_DIRECTORY ${dest} AND NOT IS_SYMLINK ${dest})
      file(REMOVE_RECURSE ${dest})
    endif()
    if(NOT IS_SYMLINK ${dest})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${dest} SYMBOLIC)
    endif()
  else()
    if(IS_SYMLINK ${dest})
      file(REMOVE ${dest})
    endif()
    file(MAKE_DIRECTORY ${dest})
    # Rerun CMake when an entry comes or goes, so a new header gets its link.
    file(GLOB _watched LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    file(GLOB linked LIST_DIRECTORIES true RELATIVE ${dest} ${dest}/*)
    foreach(entry IN LISTS linked)
      if(NOT entry IN_LIST entries OR entry IN_LIST libraries)
        file(REMOVE ${dest}/${entry})
      endif()
    endforeach()
    foreach(entry IN LISTS entries)
      if(NOT entry IN_LIST libraries AND NOT IS_SYMLINK ${dest}/${entry})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${entry} ${dest}/${entry} SYMBOLIC)
      endif()
    endforeach()
  endif()
  target_include_directories(${target} ${scope} ${inc})
endfunction()

# quillfen_module(<name>
#   [SOURCES files...]      default: *.cpp in the module folder
#   [DEPS targets...]       public link dependencies
#   [TEST_DEPS targets...]  extra dependencies of the test executables
#   [RESOURCES dirs...]     copied into the bundle's Resources/ folder
#   [NO_TESTS]              another library of the same folder builds its tests)
# Declares the static library quillfen_<name>. tests/*.cpp become <name>_tests
# (label unit) and tests/e2e/*.cpp become <name>_e2e_tests (label e2e).
function(quillfen_module name)
  cmake_parse_arguments(M "NO_TESTS" "" "SOURCES;DEPS;TEST_DEPS;RESOURCES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set(lib quillfen_${name})
  if(M_SOURCES)
    add_library(${lib} STATIC ${M_SOURCES})
    quillfen_pch(${lib})
    quillfen_headers(${lib} PUBLIC)
    target_link_libraries(${lib} PUBLIC quillfen_options ${M_DEPS})
  else()
    add_library(${lib} INTERFACE)
    quillfen_headers(${lib} INTERFACE)
    target_link_libraries(${lib} INTERFACE ${M_DEPS})
  endif()
  foreach(res IN LISTS M_RESOURCES)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${res} ${CMAKE_CURRENT_SOURCE_DIR}/${res}/*)
    foreach(f IN LISTS _files)
      configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${res}/${f} ${QUILLFEN_RESOURCES_DIR}/${f} COPYONLY)
    endforeach()
  endforeach()
  if(QUILLFEN_TESTS AND NOT M_NO_TESTS)
    quillfen_tests(${name} unit ${CMAKE_CURRENT_SOURCE_DIR}/tests "${M_TEST_DEPS}")
    quillfen_tests(${name}_e2e e2e ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e "${M_TEST_DEPS}")
  endif()
endfunction()

# Test code is compiled without optimisation in the checked build: it is half of the
# build, and it runs in a moment beside the libraries and programs it drives. Every test
# file parses GoogleTest, and many nlohmann/json: a precompiled header per test program
# parses them once.
function(quillfen_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(QUILLFEN_PCH)
    set_property(GLOBAL APPEND PROPERTY QUILLFEN_PCH_TESTS ${target})
  endif()
endfunction()

# Whether a target links Qt, through the tree's own libraries.
function(_quillfen_links_qt target result)
  get_property(seen GLOBAL PROPERTY _QUILLFEN_QT_SEEN_${target} SET)
  if(seen)
    get_property(answer GLOBAL PROPERTY _QUILLFEN_QT_SEEN_${target})
    set(${result} ${answer} PARENT_SCOPE)
    return()
  endif()
  set(answer FALSE)
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(item IN LISTS links interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^Qt6?::")
      set(answer TRUE)
      break()
    endif()
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        _quillfen_links_qt(${item} inner)
        if(inner)
          set(answer TRUE)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _QUILLFEN_QT_SEEN_${target} ${answer})
  set(${result} ${answer} PARENT_SCOPE)
endfunction()

# One precompiled header per kind of compile rather than one per target, which was a
# fifth of the checked build's time. clang takes a header only where the code-generation
# flags match, and the tree has three kinds: libraries, test programs (position-independent
# executables) and Qt's test programs (Qt builds them position-independent but not as
# PIE). Each owner is an empty target with the shared flags and no definitions of its
# own, so nothing of one target's reaches another's; a target's own definitions come
# after the header.
function(quillfen_share_pch)
  if(NOT QUILLFEN_PCH)
    return()
  endif()
  set(stub ${CMAKE_SOURCE_DIR}/cmake/PchOwner.cpp)
  get_property(libraries GLOBAL PROPERTY QUILLFEN_PCH_LIBRARIES)
  get_property(tests GLOBAL PROPERTY QUILLFEN_PCH_TESTS)
  if(libraries)
    add_library(quillfen_pch_library STATIC ${stub})
    target_link_libraries(quillfen_pch_library PRIVATE quillfen_options fmt::fmt nlohmann_json::nlohmann_json)
    target_precompile_headers(quillfen_pch_library PRIVATE ${QUILLFEN_PCH_HEADERS})
    foreach(target IN LISTS libraries)
      target_precompile_headers(${target} REUSE_FROM quillfen_pch_library)
    endforeach()
  endif()
  set(plain)
  set(qt)
  foreach(target IN LISTS tests)
    _quillfen_links_qt(${target} links_qt)
    if(links_qt)
      list(APPEND qt ${target})
    else()
      list(APPEND plain ${target})
    endif()
  endforeach()
  foreach(kind plain qt)
    if(NOT ${kind})
      continue()
    endif()
    set(owner quillfen_pch_test_${kind})
    add_executable(${owner} ${stub})
    quillfen_test_code(${owner})
    target_link_libraries(${owner} PRIVATE quillfen_options fmt::fmt nlohmann_json::nlohmann_json GTest::gmock GTest::gtest_main)
    if(kind STREQUAL "qt")
      find_package(Qt6 REQUIRED COMPONENTS Core)
      target_link_libraries(${owner} PRIVATE Qt6::Core)
    endif()
    target_precompile_headers(${owner} PRIVATE ${QUILLFEN_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    foreach(target IN LISTS ${kind})
      target_precompile_headers(${target} REUSE_FROM ${owner})
    endforeach()
  endforeach()
endfunction()

# quillfen_test_shards(<program> <label> <tests per shard> <timeout> <environment>): a test
# program whose tests each take less than its start runs in shards (GoogleTest's own
# sharding) rather than once per test. Starting a sanitized program and LeakSanitizer's
# check at its exit take a third of a second, a Qt program's a few: one program per test
# was most of the unit and offscreen view tests' time. Shards keep the cores busy and a
# failed shard's rerun short. The count comes from the sources' TEST lines.
function(quillfen_test_shards program label per timeout environment)
  get_target_property(srcs ${program} SOURCES)
  get_target_property(dir ${program} SOURCE_DIR)
  set(count 0)
  foreach(src IN LISTS srcs)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    if(NOT src MATCHES "\\.cpp$" OR NOT EXISTS ${src})
      continue()
    endif()
    file(STRINGS ${src} found REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH found n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + ${per} - 1) / ${per}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    if(shards EQUAL 1)
      set(test ${program})
    else()
      math(EXPR number "${index} + 1")
      set(test ${program}.shard${number}of${shards})
    endif()
    # Brief: only a failed test's output, which is what the log needs.
    add_test(NAME ${test} COMMAND ${program} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES LABELS ${label} TIMEOUT ${timeout} COST 5
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${environment}")
  endforeach()
endfunction()

# quillfen_view_tests(<program> <tests folder> LIBS <targets...> [INCLUDES <folders...>]
#   [TIMEOUT <seconds>] [OWN_MAIN]): views under the offscreen platform and the software
# renderer, with the popup's view-test main (unless the folder has its own) and helpers,
# run in shards of 15 tests.
function(quillfen_view_tests program dir)
  cmake_parse_arguments(V "OWN_MAIN" "TIMEOUT" "LIBS;INCLUDES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT V_OWN_MAIN)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/QuillfenUI/Qt/tests/view/main.cpp)
  endif()
  add_executable(${program} ${sources} ${CMAKE_SOURCE_DIR}/QuillfenUI/Qt/tests/qtshared/ViewTesting.cpp)
  quillfen_test_code(${program})
  # QuickTest for its waits on a window's layout.
  find_package(Qt6 REQUIRED COMPONENTS QuickTest Test)
  target_link_libraries(${program} PRIVATE ${V_LIBS} quillfen_testing Qt6::Test Qt6::QuickTest GTest::gmock GTest::gtest)
  target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/QuillfenUI/Qt/tests/qtshared ${V_INCLUDES})
  target_compile_definitions(${program} PRIVATE QUILLFEN_ARTEFACTS="${CMAKE_BINARY_DIR}/artefacts")
  if(NOT V_TIMEOUT)
    set(V_TIMEOUT 300)
  endif()
  quillfen_test_shards(${program} view 15 ${V_TIMEOUT}
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/QuillfenUI/Qt/tests/lsan.supp")
endfunction()

function(quillfen_tests name label dir extra)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REGEX REPLACE "_e2e$" "" module ${name})
  add_executable(${name}_tests ${srcs})
  quillfen_test_code(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE quillfen_${module} quillfen_testing ${extra} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    QUILLFEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLFEN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    QUILLFEN_BIN_DIR="${QUILLFEN_BIN_DIR}")
  include(GoogleTest)
  if(label STREQUAL "unit")
    quillfen_test_shards(${name}_tests unit 40 600 "")
    return()
  endif()
  # Whole-program tests take seconds each: a higher cost starts them first. At two tests
  # a core, those that start many programs one after another take several times their
  # time alone (one took 30 s alone and over 300 s beside fifteen others on 8 cores).
  set(cost 1)
  set(timeout 300)
  if(label STREQUAL "e2e")
    set(cost 10)
    set(timeout 600)
  endif()
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT ${timeout} COST ${cost})
endfunction()

# quillfen_program(<target> <output name> SOURCES ... DEPS ... [NOT_INSTALLED]): a program
# in the bundle; NOT_INSTALLED for one only the tests run.
function(quillfen_program target output)
  cmake_parse_arguments(P "NOT_INSTALLED" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  target_link_libraries(${target} PRIVATE quillfen_options ${P_DEPS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output} RUNTIME_OUTPUT_DIRECTORY ${QUILLFEN_BIN_DIR})
  if(NOT P_NOT_INSTALLED)
    install(TARGETS ${target} RUNTIME DESTINATION ${QUILLFEN_INSTALL_CONTENTS}/MacOS)
  endif()
endfunction()

# quillfen_qml_module(<target> <URI> <qml files...>): the target's QML files and its C++
# types marked QML_ELEMENT as the QML module <URI>, in the resources at
# qrc:/qt/qml/<URI as a path>/ with its qmldir, and under <build>/qml for the tools. The
# module has no plugin: the code that makes an engine hands it the module's generated
# qml_register_types_<URI with underscores> through ui::useQmlModule. With the tests, the
# test qmllint (label lint) checks every module's QML against the modules' types, every
# qmllint warning a failure.
# DEPENDS, after the files, names the modules of ours whose C++ types this module's C++
# items derive from.
function(quillfen_qml_module target uri)
  cmake_parse_arguments(PARSE_ARGV 2 qml "" "" "DEPENDS")
  set(files ${qml_UNPARSED_ARGUMENTS})
  string(REPLACE "." "/" path ${uri})
  foreach(file IN LISTS files)
    # The files sit at the module's root, whatever folder holds them in the source tree.
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  # Compiling the QML ahead of time costs a C++ file per QML file, tens of seconds of the
  # checked build with the sanitizers; a Debug build loads the QML from its source.
  set(cachegen "")
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(cachegen NO_CACHEGEN)
  endif()
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${path}
    NO_PLUGIN
    ${cachegen}
    # The C++ items derive from Qt Quick's: the tools read its types.
    DEPENDENCIES QtQuick ${qml_DEPENDS}
    QML_FILES ${files})
  # One test lints every module (Qt's all_qmllint): two builds at once in one build
  # folder would race on its files, so it holds the folder's build lock (scripts/app-build
  # takes it too, for tests that run it on this folder).
  get_property(linted GLOBAL PROPERTY QUILLFEN_QMLLINT_TEST)
  if(QUILLFEN_TESTS AND NOT linted)
    set_property(GLOBAL PROPERTY QUILLFEN_QMLLINT_TEST ON)
    add_test(NAME qmllint COMMAND flock ${CMAKE_BINARY_DIR}/.build-lock
      ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target all_qmllint)
    set_tests_properties(qmllint PROPERTIES LABELS lint RESOURCE_LOCK build_folder)
  endif()
endfunction()

# quillfen_sign_in_web_runpath(<target>): lets the program load the sign-in's web engine
# library from the bundle's Frameworks folder: relative to itself when it is one of the
# bundle's programs, else (tests) the build's bundle.
function(quillfen_sign_in_web_runpath target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if("${dir}" STREQUAL "${QUILLFEN_BIN_DIR}")
    # The same path built and installed: a build path padded for the install's rewrite
    # ends in an empty entry, which the loader reads as the working folder.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "\$ORIGIN/../Frameworks")
  else()
    set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "${QUILLFEN_BUNDLE_DIR}/Frameworks")
  endif()
endfunction()
