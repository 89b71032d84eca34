Sam Sysop
Y
Y
20
30
NEWUSER
Y
N
N
Y
N
Y
15
