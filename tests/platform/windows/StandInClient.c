/* A client library of the tests' own, named fbclient.dll and put beside them: the program's
   folder is the first place the database client is looked for. */
__declspec(dllexport) const char* fb_get_master_interface(void) { return "stand-in"; }
