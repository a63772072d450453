# Run at install time (cmake --install): writes the desktop entry with the
# installed program in its Exec line and installs it under the prefix. The
# release archive names the program by its bare name instead (it is unpacked
# wherever the user keeps it): scripts/package.sh sets TIDEMARK_ENTRY_EXEC.
# Expects ENTRY_TEMPLATE and ENTRY_WORK (a folder of the build) to be set.
if(DEFINED ENV{TIDEMARK_ENTRY_EXEC})
  set(program "$ENV{TIDEMARK_ENTRY_EXEC}")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/bin/tidemark")
endif()
# The program as one quoted argument: inside the quotes `"`, "`", "$" and
# "\" take a backslash, "%" is doubled, and the whole value then takes the
# desktop-file string escapes (a backslash doubled again).
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(TIDEMARK_EXEC "\"${quoted}\"")
configure_file("${ENTRY_TEMPLATE}" "${ENTRY_WORK}/com.marrowfen.tidemark.desktop" @ONLY)
file(INSTALL "${ENTRY_WORK}/com.marrowfen.tidemark.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
