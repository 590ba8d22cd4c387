# Run as a script (cmake -P) at configure time and at every build. Fails on the first files that break:
# - an include names our header from src/ ("core/MixerFrame.h"): never relative ("../hud/HUDView.h",
#   "./Foo.h"), which would slip past every rule below;
# - a file of one of our libraries includes our headers only from its own library or from a library it
#   links directly (QUILLMARK_LINKS_FILE holds the links the configure saw); app/monitor/ is the library
#   quillmark_monitor, the rest of app/ is quillmark_app;
# - the libraries below the application and quillmark_monitor never include a Qt header, themselves or
#   through one of ours;
# - only the xcb backends themselves and the one file that chooses backends include platform/x11/;
# - a room of the application includes only the rooms below it (the table). The application's root
#   wires every room and may include them all.
# An include is any line `#include`, with or without blanks around the `#` ("#  include <QString>").

cmake_minimum_required(VERSION 3.25)
include("${QUILLMARK_LINKS_FILE}")
set(layers log base core platform app)
set(qt_free_libraries log base core monitor)

# The headers of quillmark_app that quillmark_monitor may include without linking it: Qt-free enums and
# structs whose functions the monitor never calls (its tests link quillmark_monitor alone, so a call
# fails their link).
set(borrowed_by_monitor
  app/hotkeys/HotkeyAction.h
  app/hotkeys/HotkeyPhase.h
  app/look/HUDAppearance.h
  app/settings/ReferenceLevel.h)

# The rooms of src/app and the rooms each may include. The windows come last; the values, the shared
# window helpers and the behaviour that drives the windows come first.
set(rooms look shell hotkeys services monitor settings crash hud status meters dialogs updates preferences)
set(room_look "")
set(room_shell "")
set(room_hotkeys "")
set(room_services "")
set(room_monitor hotkeys look settings)
set(room_settings hotkeys look)
set(room_crash look)
set(room_hud look settings)
set(room_status look settings)
set(room_meters look settings shell)
set(room_dialogs look shell)
set(room_updates dialogs look settings shell)
set(room_preferences hotkeys look services settings shell)

# The library that holds `path` (a path below src/): its first folder, but app/monitor/ is its own.
function(_library_of path out)
  if(path MATCHES "^app/monitor/")
    set(${out} monitor PARENT_SCOPE)
  elseif(path MATCHES "^([a-z]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The include lines of `file`, each as `#include <...>` or `#include "..."` whatever its blanks.
function(_includes file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(found "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "#include " line "${line}")
    list(APPEND found "${line}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Whether the include names our header from src/, with no step up or aside.
function(_names_from_src path out)
  if(path MATCHES "^(log|base|core|platform|app)/" AND NOT path MATCHES "(^|/)\\.\\.?/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Whether our header `header` (a path below src/) includes a Qt header, itself or through ours.
function(_brings_qt header out)
  get_property(known GLOBAL PROPERTY "brings_qt_${header}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "brings_qt_${header}")
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY "brings_qt_${header}" FALSE)  # a cycle ends here
  set(answer FALSE)
  if(EXISTS "${QUILLMARK_SOURCE_DIR}/src/${header}")
    _includes("${QUILLMARK_SOURCE_DIR}/src/${header}" lines)
    foreach(line ${lines})
      if(line MATCHES "^#include <Q")
        set(answer TRUE)
      elseif(line MATCHES "^#include \"([^\"]+)\"")
        _brings_qt("${CMAKE_MATCH_1}" inner)
        if(inner)
          set(answer TRUE)
        endif()
      endif()
      if(answer)
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY "brings_qt_${header}" ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(layer ${layers})
  file(GLOB_RECURSE files "${QUILLMARK_SOURCE_DIR}/src/${layer}/*.h" "${QUILLMARK_SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(file ${files})
    file(RELATIVE_PATH relative "${QUILLMARK_SOURCE_DIR}/src" "${file}")
    _library_of("${relative}" library)
    set(links "${QUILLMARK_LINKS_${library}}")
    set(room "")
    if(relative MATCHES "^app/([a-z]+)/")
      set(room "${CMAKE_MATCH_1}")
      if(NOT room IN_LIST rooms)
        list(APPEND failures "${relative} is in app/${room}/, which has no line in the rooms' table")
      endif()
    endif()
    _includes("${file}" includes)
    foreach(line ${includes})
      if(line MATCHES "^#include \"([^\"]+)\"")
        set(path "${CMAKE_MATCH_1}")
        _names_from_src("${path}" named)
        if(NOT named)
          list(APPEND failures "${relative} includes \"${path}\": name our headers from src/, as \"core/MixerFrame.h\"")
          continue()
        endif()
        _library_of("${path}" used)
        if(NOT used STREQUAL library AND NOT "quillmark_${used}" IN_LIST links
           AND NOT (library STREQUAL "monitor" AND path IN_LIST borrowed_by_monitor))
          list(APPEND failures "${relative} includes ${path} but quillmark_${library} does not link quillmark_${used}")
        endif()
        if(path MATCHES "^platform/x11/" AND NOT relative MATCHES "^platform/(x11/|DesktopBackends\\.cpp$)")
          list(APPEND failures "${relative} includes an xcb backend: choose backends in platform/DesktopBackends.cpp")
        endif()
        if(room AND path MATCHES "^app/([a-z]+)/")
          set(other "${CMAKE_MATCH_1}")
          if(NOT other STREQUAL room AND NOT other IN_LIST room_${room})
            list(APPEND failures "${relative} includes app/${other}/, which app/${room}/ may not")
          endif()
        endif()
        if(library IN_LIST qt_free_libraries)
          _brings_qt("${path}" qt)
          if(qt)
            list(APPEND failures "${relative} includes ${path}, which brings Qt into quillmark_${library}")
          endif()
        endif()
      elseif(line MATCHES "^#include <Q" AND library IN_LIST qt_free_libraries)
        list(APPEND failures "${relative} includes Qt, which quillmark_${library} must not")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes that cross the build's links or the rooms' order:\n  ${text}")
endif()
