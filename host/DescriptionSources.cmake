# The sources that read a module's description from its file's bytes on Linux: the ELF
# section, the encoding rule, the XML parser and the interpretation. The tool, the description
# fuzz harness and its corpus replay all build the same files.
set(QXHOST_DESCRIPTION_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/platform/ElfSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/description/Description.cpp
    ${CMAKE_CURRENT_LIST_DIR}/description/DocumentEncoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/description/PinValue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/description/Utf8Sequence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/description/Xml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/description/XmlPugi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output/PrintableText.cpp
)
set(QXHOST_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
