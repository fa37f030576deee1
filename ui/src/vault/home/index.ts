// The vault home: greeting, password health gauge and recent items.
export { ScoreGauge, scoreRating } from './ScoreGauge';
export { HomeScreen } from './HomeScreen';
