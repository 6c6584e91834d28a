// Found first on the include path of the targets without widgets (see
// voren_no_widgets in the top CMakeLists.txt). Every Qt Widgets header
// includes this one, so a widget reached from such a target stops its build
// here instead of quietly tying the logic to the windows.
#error "A target without widgets includes a Qt Widgets header: move that code to the folder's windows target"
