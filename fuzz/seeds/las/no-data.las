~V
 VERS. 2.0 : x
 WRAP. NO : y
~W
 NULL. -999.25 :
~C
 DEPT.M :
