// The vault home: greeting, password health gauge and recent items.
export { ratingLabel, ScoreGauge, scoreRating } from './ScoreGauge';
export { HomeScreen } from './HomeScreen';
