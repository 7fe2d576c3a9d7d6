import { useMemo } from 'react';
import { useSummary } from '../client/sources';
import { stateColor, stateLabel } from './seriesState';
import { RING_CIRCUMFERENCE, RING_RADIUS, readSummary, ringOf } from './summary';

const SIZE = 160;
const CENTRE = SIZE / 2;
const STROKE = 20;

/** How the series spread over the states: a ring of arcs with the count in the middle, and a legend. */
export function StateChart() {
  const { data } = useSummary(5000);
  // A failed poll keeps the last reply, and with it the last drawing.
  const ring = useMemo(() => (data === null ? null : ringOf(readSummary(data))), [data]);
  if (ring === null) return null;

  return (
    <div className="status-chart-container">
      <svg
        width={SIZE}
        height={SIZE}
        viewBox={`0 0 ${SIZE} ${SIZE}`}
        role="img"
        aria-label={`${ring.sum} total`}
        className="status-chart"
      >
        {ring.segments.map((segment, index) => (
          <circle
            // The same state may not appear twice in one reply, but the position is unique regardless.
            key={index}
            cx={CENTRE}
            cy={CENTRE}
            r={RING_RADIUS}
            fill="none"
            stroke={stateColor(segment.state)}
            strokeWidth={STROKE}
            strokeDasharray={`${segment.length} ${RING_CIRCUMFERENCE - segment.length}`}
            strokeDashoffset={-segment.start}
            // Start at 12 o'clock and run clockwise.
            transform={`rotate(-90 ${CENTRE} ${CENTRE})`}
          />
        ))}
        <text x={CENTRE} y={CENTRE - 6} textAnchor="middle" className="chart-center-value">
          {ring.sum}
        </text>
        <text x={CENTRE} y={CENTRE + 14} textAnchor="middle" className="chart-center-label">
          total
        </text>
      </svg>
      <ul className="chart-legend">
        {ring.segments.map((segment, index) => (
          <li key={index} className="legend-item">
            <span className="legend-dot" style={{ backgroundColor: stateColor(segment.state) }} />
            <span className="legend-label">{stateLabel(segment.state)}</span>
            <span className="legend-count">{segment.count}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
