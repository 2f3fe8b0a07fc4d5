// INI files as the launcher and the locale files write them, with the odd lines the reader must take.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(ini_fuzz) {
  seeds.Add(
      "settings",
      "; written by the launcher\nversion = 3\n# notes\n\n[Net]\nPort = 13000 ; main\nHost=play.example.net\n"
      "[Video] trailing\n\tWidth\t=\t1280\t\nTitle = \"Nerim Online\"\nEquation = a=b=c\nEmpty =\n"
      "words without equals\n[Audio\nVolume = 80\n[ Sound Effects ]\nOn = 1\n[NET]\nRetry = 5\n[]\nOrphan = "
      "yes\n");
  seeds.Add("locale", "[Locale]\r\nCodePage = 1254\r\nLanguage = tr\r\n[Locale]\r\nLanguage = pt\r\n");
  seeds.Add("odd", "[a]\n[b\n]c=d\n=e\nf=\n[\n g = h \n#i=j\n;k=l\n[a]\nm=\xE7\xFC\n");
}
