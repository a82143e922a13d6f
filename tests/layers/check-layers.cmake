# Checks that every include and every link of the program's own code points
# down the layers, and never sideways between the three window libraries.
#
#   cmake -DSOURCE_DIR=<sources> -DLINKS=<links file> -P check-layers.cmake
#
# LINKS is written by the configuration (CMakeLists.txt at the root): one
# line per library or program of our own, "<folder>|<folder it links>;...",
# folders relative to SOURCE_DIR. The sources of a folder are its .h and .cpp
# files, not those of a folder below it that is a layer of its own.
#
# First it lays out a small tree with one fault of each kind in a folder of
# its own under TMPDIR and checks that it reports every one of them, and
# nothing else.

cmake_minimum_required(VERSION 3.25)

# Bottom to top. A folder includes from and links to folders of lower layers
# only; folders of one layer do not use each other.
set(LAYERS
    "ui/core ui/icons"
    "store"
    "app/lifecycle checker/calc views/core exchange/core"
    "ui"
    "checker views exchange"
    "app")

# The layer of every folder: rank_<folder> = its index in LAYERS.
set(folders "")
set(rank 0)
foreach(layer IN LISTS LAYERS)
    string(REPLACE " " ";" members "${layer}")
    foreach(folder IN LISTS members)
        set("rank_${folder}" ${rank})
        list(APPEND folders ${folder})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

# The folder a path belongs to: the longest folder that starts it, or empty.
function(owner_of path out)
    set(best "")
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}" length)
        string(SUBSTRING "${path}/" 0 ${length} head)
        string(LENGTH "${best}" best_length)
        if(head STREQUAL folder AND length GREATER best_length)
            string(SUBSTRING "${path}/" ${length} 1 next)
            if(next STREQUAL "/")
                set(best ${folder})
            endif()
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Every fault found, one line each; returned in the variable named by out.
function(check source_dir links_file out)
    set(faults "")
    # The links, and each folder's links with those of the folders it links.
    file(STRINGS "${links_file}" lines)
    foreach(line IN LISTS lines)
        string(REPLACE "|" ";" parts "${line}")
        list(GET parts 0 from)
        list(LENGTH parts count)
        set(to "")
        if(count GREATER 1)
            list(SUBLIST parts 1 -1 to)
        endif()
        list(APPEND "links_${from}" ${to})
        foreach(target IN LISTS to)
            if(target STREQUAL from OR NOT DEFINED rank_${from} OR NOT DEFINED rank_${target})
                continue()
            endif()
            if(NOT rank_${target} LESS rank_${from})
                list(APPEND faults "${from} links ${target}, which is not below it")
            endif()
        endforeach()
    endforeach()
    foreach(folder IN LISTS folders)
        set(reached ${links_${folder}})
        set(todo ${links_${folder}})
        while(todo)
            list(POP_FRONT todo next)
            foreach(further IN LISTS links_${next})
                if(NOT further IN_LIST reached)
                    list(APPEND reached ${further})
                    list(APPEND todo ${further})
                endif()
            endforeach()
        endwhile()
        set("reached_${folder}" ${reached})
    endforeach()

    # Every include of a folder's own sources.
    foreach(folder IN LISTS folders)
        file(GLOB_RECURSE sources RELATIVE "${source_dir}"
            "${source_dir}/${folder}/*.h" "${source_dir}/${folder}/*.cpp")
        foreach(source IN LISTS sources)
            get_filename_component(dir "${source}" DIRECTORY)
            owner_of("${dir}" own)
            if(NOT own STREQUAL folder)
                continue()
            endif()
            file(STRINGS "${source_dir}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
            foreach(include IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${include}")
                get_filename_component(path_dir "${path}" DIRECTORY)
                owner_of("${path_dir}" used)
                if(used STREQUAL "" OR used STREQUAL folder)
                    continue()
                endif()
                if(NOT rank_${used} LESS rank_${folder})
                    list(APPEND faults "${source} includes ${path}: ${used} is not below ${folder}")
                elseif(NOT used IN_LIST reached_${folder})
                    list(APPEND faults "${source} includes ${path}, but ${folder} does not link ${used}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# One fault of each kind: an include up, an include sideways, an include of a
# folder below that is not linked, a link up; and what is allowed.
function(self_test)
    set(tmp "$ENV{TMPDIR}")
    if(tmp STREQUAL "")
        set(tmp /tmp)
    endif()
    string(RANDOM LENGTH 8 name)
    set(tree "${tmp}/selvarin-layers-${name}")
    file(REMOVE_RECURSE "${tree}")
    file(WRITE "${tree}/store/Table.h" "#include \"ui/Window.h\"\n#include \"ui/core/Messages.h\"\n")
    file(WRITE "${tree}/checker/TForm2.cpp"
        "#include \"checker/TForm2.h\"\n#include \"views/TForm4.h\"\n#include \"checker/calc/Calculation.h\"\n"
        "#include \"store/Table.h\"\n#include <QString>\n#include \"tst_x.moc\"\n")
    file(WRITE "${tree}/checker/calc/Calculation.cpp" "#include \"views/core/News.h\"\n")
    file(WRITE "${tree}/ui/core/Messages.cpp" "#include <QString>\n")
    file(WRITE "${tree}/links.txt"
        "store|\nchecker|checker/calc;ui;store\nchecker/calc|store;views/core\nui/core|ui\n")
    check("${tree}" "${tree}/links.txt" faults)
    set(expected
        "store/Table.h includes ui/Window.h: ui is not below store"
        "checker/TForm2.cpp includes views/TForm4.h: views is not below checker"
        "checker/calc/Calculation.cpp includes views/core/News.h: views/core is not below checker/calc"
        "checker/calc links views/core, which is not below it"
        "ui/core links ui, which is not below it"
        "store/Table.h includes ui/core/Messages.h, but store does not link ui/core")
    set(wrong "")
    foreach(fault IN LISTS expected)
        if(NOT fault IN_LIST faults)
            string(APPEND wrong "  not reported: ${fault}\n")
        endif()
    endforeach()
    foreach(fault IN LISTS faults)
        if(NOT fault IN_LIST expected)
            string(APPEND wrong "  reported wrongly: ${fault}\n")
        endif()
    endforeach()
    file(REMOVE_RECURSE "${tree}")
    if(wrong)
        message(FATAL_ERROR "The layer check errs on its sample tree:\n${wrong}")
    endif()
endfunction()

self_test()

check("${SOURCE_DIR}" "${LINKS}" faults)
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes and links that do not point down the layers:\n  ${text}")
endif()
message(STATUS "Every include and link points down the layers")
