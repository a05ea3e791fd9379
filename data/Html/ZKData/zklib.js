// Replays a game on a page: the page calls makeframe(n) once, then one
// drawboard1 (positions only) or drawboard2 (positions with evaluations) per
// position, in order. The board shows one position at a time, with buttons and
// the arrow keys to step through the game and a list of the moves played.
// Squares are numbered 0 to 63 row by row from a1; -1 is no square.

var zkPositions = [];
var zkCurrent = 0;
var zkView = null;

function zkSquareName(square) {
  if (square < 0 || square > 63) return '';
  return 'abcdefgh'.charAt(square % 8) + String(Math.floor(square / 8) + 1);
}

function zkValue(value) {
  return (value > 0 ? '+' : '') + value.toFixed(1);
}

function zkElement(tag, className, text) {
  var e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.appendChild(document.createTextNode(text));
  return e;
}

function zkPicture(name) {
  var img = document.createElement('img');
  img.src = zkView.resource + '/' + name + '.gif';
  img.width = 32;
  img.height = 32;
  img.alt = '';
  return img;
}

function makeframe(count) {
  var host = document.getElementById('zkgame');
  if (!host) return;
  while (host.firstChild) host.removeChild(host.firstChild);
  zkPositions = [];
  zkCurrent = 0;
  zkView = { host: host, resource: host.getAttribute('data-resource') || '.', count: count, squares: [] };

  var board = zkElement('table', 'zkboard');
  var head = board.insertRow(-1);
  head.appendChild(zkElement('th', 'zkcorner', ''));
  for (var c = 0; c < 8; ++c) head.appendChild(zkElement('th', 'zkcoord', 'abcdefgh'.charAt(c)));
  for (var r = 0; r < 8; ++r) {
    var row = board.insertRow(-1);
    row.appendChild(zkElement('th', 'zkcoord', String(r + 1)));
    for (var c2 = 0; c2 < 8; ++c2) {
      var cell = row.insertCell(-1);
      var img = zkPicture('space');
      cell.appendChild(img);
      zkView.squares.push(img);
    }
  }
  host.appendChild(board);

  var bar = zkElement('div', 'zkbar');
  var buttons = [['|<', function () { zkShow(0); }], ['<', function () { zkShow(zkCurrent - 1); }],
                 ['>', function () { zkShow(zkCurrent + 1); }],
                 ['>|', function () { zkShow(zkPositions.length - 1); }]];
  for (var b = 0; b < buttons.length; ++b) {
    var button = zkElement('button', 'zkstep', buttons[b][0]);
    button.type = 'button';
    button.onclick = buttons[b][1];
    bar.appendChild(button);
  }
  zkView.counter = zkElement('span', 'zkcounter', '');
  bar.appendChild(zkView.counter);
  host.appendChild(bar);

  zkView.status = zkElement('div', 'zkstatus', '');
  host.appendChild(zkView.status);
  zkView.moves = zkElement('ol', 'zkmoves');
  host.appendChild(zkView.moves);

  document.addEventListener('keydown', function (event) {
    if (event.key === 'ArrowLeft') zkShow(zkCurrent - 1);
    else if (event.key === 'ArrowRight') zkShow(zkCurrent + 1);
    else if (event.key === 'Home') zkShow(0);
    else if (event.key === 'End') zkShow(zkPositions.length - 1);
  });
}

function zkAdd(index, position) {
  if (!zkView || index !== zkPositions.length) return;
  zkPositions.push(position);
  if (position.played >= 0) {
    var item = zkElement('li', '', '');
    item.zkPosition = index + 1;
    var link = zkElement('a', '', zkSquareName(position.played));
    link.href = '#';
    link.onclick = function () { zkShow(index + 1); return false; };
    item.appendChild(link);
    zkView.moves.appendChild(item);
  }
  zkShow(index === 0 ? 0 : zkCurrent);
}

// board: 64 squares ('-', '*' black, 'O' white), a blank and the side to move.
function drawboard1(index, board, number, last, played) {
  zkAdd(index, { board: board, number: number, last: last, played: played, values: null });
}

function drawboard2(index, board, number, last, played, playedValue, playedExact, best, bestValue, first, firstValue) {
  zkAdd(index, { board: board, number: number, last: last, played: played,
                 values: { played: playedValue, playedExact: playedExact, best: best, bestValue: bestValue,
                           first: first, firstValue: firstValue } });
}

function zkShow(index) {
  if (!zkView || zkPositions.length === 0) return;
  index = Math.max(0, Math.min(zkPositions.length - 1, index));
  zkCurrent = index;
  var p = zkPositions[index];
  var mover = p.board.charAt(65);
  for (var s = 0; s < 64; ++s) {
    var c = p.board.charAt(s);
    var name = 'space';
    if (c === '*') name = s === p.last ? 'blacklast' : 'black';
    else if (c === 'O') name = s === p.last ? 'whitelast' : 'white';
    else if (s === p.played && mover === '*') name = 'blackhint';
    else if (s === p.played && mover === 'O') name = 'whitehint';
    var src = zkView.resource + '/' + name + '.gif';
    if (zkView.squares[s].getAttribute('src') !== src) zkView.squares[s].setAttribute('src', src);
  }
  zkView.counter.textContent = '\u5c40\u9762 ' + p.number + ' / ' + zkView.count;
  var side = mover === '*' ? '\u9ed2\u756a' : mover === 'O' ? '\u767d\u756a' : '\u7d42\u5c40';
  var text = side;
  if (p.played >= 0) text += '\u3000\u7740\u624b ' + zkSquareName(p.played);
  if (p.values && p.played >= 0) {
    text += ' (\u8a55\u4fa1 ' + zkValue(p.values.played) + ')';
    if (p.values.best >= 0) text += '\u3000\u6700\u5584 ' + zkSquareName(p.values.best) + ' (' + zkValue(p.values.bestValue) + ')';
  }
  zkView.status.textContent = text;
  var items = zkView.moves.childNodes;
  for (var i = 0; i < items.length; ++i) items[i].className = items[i].zkPosition === index ? 'zkcurrent' : '';
}
