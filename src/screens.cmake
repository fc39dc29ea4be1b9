# A screen subsystem: one static library of the folder's sources, on core and ui.
function(kadrix_screen_library name)
    file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    if(NOT SOURCES)
        return()
    endif()
    add_library(kadrix_${name} STATIC ${SOURCES})
    target_link_libraries(kadrix_${name} PUBLIC kadrix_ui)
    set(KADRIX_SCREEN_LIBS ${KADRIX_SCREEN_LIBS} kadrix_${name} PARENT_SCOPE)
endfunction()
