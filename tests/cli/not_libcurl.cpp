// Stands in for a libcurl that is installed but broken: it has the library's name and none of
// its functions.
extern "C" int quillmereNotLibcurl() { return 0; }
