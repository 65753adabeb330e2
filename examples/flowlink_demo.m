% flowlink demo: distances between two small point sets with pairgaps.
first = [0 0; 1 0; 0 1];
second = [3 4; 1 1];
printf ("points of the first set (rows):\n"); disp (first);
printf ("points of the second set (rows):\n"); disp (second);
printf ("pairgaps(first, second): distance of every first point to every second point\n");
disp (pairgaps (first, second));
printf ("pairgaps in one dimension gives signed differences, second minus first:\n");
disp (pairgaps ([1; 4], [3; 0; 10]));
