~V
 VERS 2.0 : x
~W
 STRT M 10 : x
