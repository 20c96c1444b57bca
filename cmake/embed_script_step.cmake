# The build-time half of quib_embed_script (embed_script.cmake), run with cmake -P. configure_file
# leaves an unchanged output alone, so a web build that changed neither script compiles nothing.
file(READ ${SOURCE} script)
string(FIND "${script}" ")${DELIMITER}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} contains the raw-string delimiter of its embedding")
endif()
string(REPLACE "@QUIB_VERSION@" "${VERSION}" script "${script}")
string(REPLACE "@QUIB_LOCAL_ORIGIN@" "${LOCAL_ORIGIN}" script "${script}")
if(script MATCHES "@QUIB_[A-Z_]*@")
  message(FATAL_ERROR "${SOURCE} keeps a placeholder that the build does not fill in")
endif()
set(${VARIABLE} "${script}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
