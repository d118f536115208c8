# Installs the build into a scratch prefix and checks that the programs and
# the desktop entry arrived. Run with -DBUILD_DIR=... -DPREFIX=... -DGUI=ON|OFF.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected bin/linkgrab-cli)
if(GUI)
  list(APPEND expected bin/linkgrab share/applications/linkgrab.desktop)
endif()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

if(GUI)
  file(READ ${PREFIX}/share/applications/linkgrab.desktop entry)
  foreach(line "[Desktop Entry]" "Type=Application" "Exec=linkgrab" "Terminal=false")
    string(FIND "${entry}" "${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "desktop entry lacks: ${line}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
