~V
 VERS. 3.0 : x
 WRAP. NO : y
~Well
 NULL. -999.25 :
~Curve
 DEPT.M :
~Ascii
1
