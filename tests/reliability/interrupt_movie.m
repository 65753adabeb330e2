function [X, frame] = interrupt_movie ()
  % A dense movie for flowtrack: two far-apart clusters of 45000
  % detections over 100 frames (450 a frame each, in a 10 x 10 box), so
  % that with MaxDistance 3, MaxGap 2 and 'drift' motion each cluster is
  % one connected part of 22 million candidate links. Uninterrupted the
  % call takes about 22 s on a 15-core machine (each pass: candidates
  % 0.6 s, the two parts solved at once on two threads 10-11 s) and about
  % twice that with 'Threads', 1, long enough to be interrupted in any
  % stage.
  rand ("state", 2);
  n = 90000;
  X = rand (n, 2) * 10;
  X(:, 1) += 1000 * mod ((0:n - 1)', 2);
  frame = floor ((0:n - 1)' / 900) + 1;
end
