# Builds the UI pages with Vite into OUT_DIR. Runs `npm ci` first only when node_modules is
# missing or older than package-lock.json.
# Usage: cmake -DUI_DIR=… -DOUT_DIR=… -DNPM=… -P BuildUi.cmake
set(marker "${UI_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${marker}" OR "${UI_DIR}/package-lock.json" IS_NEWER_THAN "${marker}")
  message(STATUS "Installing UI dependencies (npm ci)")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${UI_DIR}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()
# The output goes to the build tree, so build trees never overwrite each other's pages.
execute_process(COMMAND "${NPM}" run build -- --outDir "${OUT_DIR}" --emptyOutDir
                WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The UI build (npm run build) failed in ${UI_DIR}")
endif()
foreach(page index.html quicksearch.html)
  if(NOT EXISTS "${OUT_DIR}/${page}")
    message(FATAL_ERROR "The UI build did not produce ${page}")
  endif()
endforeach()
