// An RTSP relay on loopback: publishers ANNOUNCE/RECORD on the first port, viewers play from the
// second; the relay's own RTP ports are taken from the third on. Prints "ready" once it listens.
const RtspServer = require('rtsp-streaming-server').default;

const [serverPort, clientPort, rtpPortStart] = process.argv.slice(2).map(Number);
if (!serverPort || !clientPort || !rtpPortStart) {
  console.error('usage: relay.js PUBLISH_PORT PLAY_PORT RTP_PORT_START');
  process.exit(2);
}
const server = new RtspServer({ serverPort, clientPort, rtpPortStart, rtpPortCount: 40 });
server.start().then(
  () => console.log('ready'),
  (e) => { console.error(e); process.exit(1); });
