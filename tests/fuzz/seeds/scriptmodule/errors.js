var table = [];
for (var i = 0; i < 100; i++) table.push("f" + i);
function GetFuncName(n) { return table[n]; }
function GetEvalPoint(n, board) {
  if (n % 3 == 0) throw new Error("bad " + n);
  if (n % 3 == 1) return {};
  return board.length / 0;
}
