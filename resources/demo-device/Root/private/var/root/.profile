export PATH=/usr/bin:/bin:/usr/sbin:/sbin
