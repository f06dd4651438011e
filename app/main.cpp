// kivodownloadmanager: its version and usage until its parts are wired in.
#include "platform/program_stub.hpp"

int main(int argc, char** argv) { return kzo::platform::answer_version_or_usage("kivodownloadmanager", argc, argv); }
