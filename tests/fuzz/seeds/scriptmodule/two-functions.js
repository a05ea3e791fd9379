// Two features: discs of the side to move, and corners.
function GetFuncName(n) {
  if (n == 0) return "Discs";
  if (n == 1) return "Corners";
  return null;
}
function GetEvalPoint(n, board) {
  var i, s = 0;
  if (n == 0) {
    for (i = 0; i < 64; i++) if (board[i] == 1) s++; else if (board[i] == 2) s--;
    return s;
  }
  var corners = [0, 7, 56, 63];
  for (i = 0; i < corners.length; i++) s += board[corners[i]] == 1 ? 1.5 : board[corners[i]] == 2 ? -1.5 : 0;
  return s;
}
